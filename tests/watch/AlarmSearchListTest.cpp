// The watch list: positions, the placeholder, removal and the same-watch
// rule.
#include "core/watch/AlarmSearchList.h"

#include "core/common/Cp949.h"

#include <gtest/gtest.h>

namespace pelorin::watch {
namespace {

TplSearchInfo Conditions(const std::string& keyword) {
    TplSearchInfo i;
    i.Keyword = keyword;
    i.Category1ID = "100";
    i.DealingKind = "3";
    i.MarketRank = "7";
    return i;
}

// A new list holds exactly one placeholder entry at position 0. WatchAt returns null for it just
// as for the out-of-range positions -1 and 1. Watches added after it take positions 1, 2 and so
// on, in order.
TEST(AlarmSearchList, PlaceholderAndPositions) {
    TplAlarmSearchList list;
    ASSERT_EQ(list.Entries.size(), 1u);
    EXPECT_EQ(list.Entries[0].first, K("전체 보기"));
    EXPECT_EQ(list.WatchAt(0), nullptr);
    EXPECT_EQ(list.WatchAt(-1), nullptr);
    EXPECT_EQ(list.WatchAt(1), nullptr);
    const int a = list.AddWatch(Conditions("a"));
    const int b = list.AddWatch(Conditions("b"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(list.Entries[2].first, "b");
    // A freshly added watch has WatchID -1 and no results until an id is assigned to it, as the
    // test then does for b.
    EXPECT_EQ(list.WatchAt(a)->WatchID, -1);
    EXPECT_EQ(list.WatchAt(a)->ResultCount, 0);
    list.WatchAt(b)->WatchID = 8;
    // IndexOfWatch looks up by WatchID, not by position, and returns -1 when no entry carries that
    // id.
    EXPECT_EQ(list.IndexOfWatch(8), 2);
    EXPECT_EQ(list.IndexOfWatch(9), -1);
    EXPECT_EQ(list.FindWatch(8), list.WatchAt(2));
    list.RemoveWatch(0);  // the placeholder stays
    list.RemoveWatch(17); // outside: ignored
    EXPECT_EQ(list.Entries.size(), 3u);
    // Removing position 1 shifts the later watch down, so watch 8 moves from position 2 to 1.
    list.RemoveWatch(1);
    EXPECT_EQ(list.IndexOfWatch(8), 1);
}

// RemoveWatch(-1) clears every watch but the placeholder and empties the shared result table. The
// later ID check shows the clear also resets row numbering, not only the rows.
TEST(AlarmSearchList, RemoveAllKeepsThePlaceholderAndEmptiesResults) {
    TplAlarmSearchList list;
    list.AddWatch(Conditions("a"));
    list.AddWatch(Conditions("b"));
    ResultRowValues v;
    v.PageNo = 3;
    list.Results->Append(v);
    list.Results->Marker = 3;
    list.RemoveWatch(-1);
    EXPECT_EQ(list.Entries.size(), 1u);
    EXPECT_TRUE(list.Results->Empty());
    list.Results->Append(v);
    EXPECT_EQ(list.Results->ID(0), 1); // numbering starts again
}

// FindSameWatch returns the position of the stored watch whose compared conditions all equal the
// given ones. The five fields changed right below are outside the comparison, so the match still
// holds.
TEST(AlarmSearchList, FindSameWatchComparesElevenConditions) {
    TplAlarmSearchList list;
    list.AddWatch(Conditions("x"));
    const int pos = list.AddWatch(Conditions(K("노트북")));
    // Market rank, term, fraud reports and assigned-only take no part.
    TplSearchInfo same = Conditions(K("노트북"));
    same.MarketRank = "1";
    same.SearchTerm = "3";
    same.TheCheat = "1";
    same.AssignedOnly = "1";
    same.SearchKind = "1";
    EXPECT_EQ(FindSameWatch(list, same), pos);
    struct Case {
        const char* field;
        std::string TplSearchInfo::*member;
    };
    // Each member pointer names one compared field. The streamed name says which field failed if a
    // mismatch goes unnoticed.
    const std::vector<Case> compared = {{"Category1ID", &TplSearchInfo::Category1ID},
                                        {"Category2ID", &TplSearchInfo::Category2ID},
                                        {"PriceFrom", &TplSearchInfo::PriceFrom},
                                        {"PriceTo", &TplSearchInfo::PriceTo},
                                        {"PriceStated", &TplSearchInfo::PriceStated},
                                        {"Keyword", &TplSearchInfo::Keyword},
                                        {"DealingKind", &TplSearchInfo::DealingKind},
                                        {"SellerKind", &TplSearchInfo::SellerKind},
                                        {"ItemKind", &TplSearchInfo::ItemKind},
                                        {"SafeDealingKind", &TplSearchInfo::SafeDealingKind},
                                        {"LoginKind", &TplSearchInfo::LoginKind}};
    for (const Case& c : compared) {
        TplSearchInfo other = Conditions(K("노트북"));
        // Appending keeps every other field equal to the stored watch, so this field alone
        // differs; for example Category1ID "100" becomes "1009".
        other.*c.member += "9";
        EXPECT_EQ(FindSameWatch(list, other), -1) << c.field;
    }
    TplSearchInfo upper = Conditions("X");
    EXPECT_EQ(FindSameWatch(list, upper), -1); // exact, case-sensitive
}

} // namespace
} // namespace pelorin::watch
