/*
 * Tests the parsing of search records into watch conditions and the in-memory matcher that checks
 * each new listing against registered watches. Record builds a valid 22-field search record, Watch
 * parses it and clears both categories, Listing gives facts that pass that default watch, and
 * Matches runs one watch through a fresh matcher at kNow. The matcher cases cover keyword words,
 * every condition field, the category resolver, a member's assigned and excluded markets, and
 * pattern sharing and removal. The last test covers the blank-separated id lists of the interest
 * module.
 */
#include "server/watch/WatchMatcher.h"

#include "core/common/Cp949.h"
#include "server/interest/IdList.h"
#include "server/watch/WatchConditions.h"

#include <gtest/gtest.h>

namespace pelorind::watch {
namespace {

using pelorin::K;

// Every field passes the parser as given, so a test can change one index and see that field alone
// refused; field 6 holds "1" and field 18 holds "7", which the parse test reads back as
// category1Id and searchTerm.
std::vector<std::string> Record(std::string keyword) {
    // SearchKind, MemberKey, AssignedOnly, 3 reserved, C1, C2, prices, stated,
    // keyword, five kinds, rank, term, cheat, 2 reserved.
    return {"1", "a@b.kr", "0", "",  "",  "",  "1", "2", "",  "", "0", std::move(keyword),
            "3", "3",      "3", "3", "3", "0", "7", "1", "0", "0"};
}

TEST(SearchRecord, ParsesAndNormalisesTheKeyword) {
    // Normalising trims, collapses blank runs and drops a repeated word: "  노트북   삼성 노트북 " becomes
    // "노트북 삼성", keeping first-seen order.
    const auto parsed = ParseSearchRecord(Record(K("  노트북   삼성 노트북 ")));
    ASSERT_TRUE(parsed.conditions) << parsed.error;
    EXPECT_EQ(parsed.conditions->keyword, K("노트북 삼성"));
    EXPECT_EQ(parsed.conditions->memberKey, "a@b.kr");
    EXPECT_EQ(parsed.conditions->category1Id, "1");
    EXPECT_EQ(parsed.conditions->searchTerm, "7");
}

TEST(SearchRecord, RefusesWhatCouldNotBeMatched) {
    struct Case {
        std::size_t field;
        std::string value;
    };
    // Each case breaks one field of an otherwise valid record: a blank and a 101-character
    // keyword, a non-numeric category, a negative price, out-of-range codes at fields 12, 15, 17
    // and 19, and a non-numeric assigned-only flag.
    const Case cases[] = {
        {11, "   "}, {11, std::string(101, 'a')},
        {6, "x1"},   {8, "-5"},
        {12, "4"},   {15, "2"},
        {17, "9"},   {19, "2"},
        {2, "yes"},
    };
    for (const auto& c : cases) {
        auto fields = Record("camera");
        fields[c.field] = c.value;
        EXPECT_FALSE(ParseSearchRecord(fields).conditions) << c.field << " " << c.value;
    }
    // Dropping the last field leaves 21 fields, and the parser refuses a record of that length.
    auto shortRecord = Record("camera");
    shortRecord.pop_back();
    EXPECT_FALSE(ParseSearchRecord(shortRecord).conditions);
}

// The parsed optional is dereferenced without a check, so the keyword must be one the parser
// accepts. Both categories become "0", which these tests use as no category limit, so only the
// case under test can exclude a listing.
WatchConditions Watch(std::string keyword) {
    auto parsed = ParseSearchRecord(Record(std::move(keyword)));
    auto c = *parsed.conditions;
    c.category1Id = "0";
    c.category2Id = "0";
    return c;
}

// Every fact passes the default watch: price 120000 sits inside the bounds the tests use, market
// 55 is the id the market-list test assigns, and regTime is 60 seconds before kNow.
ListingFacts Listing(std::string subject) {
    ListingFacts l;
    l.listingId = 7;
    l.subject = std::move(subject);
    l.category1 = 2;
    l.category2 = 21;
    l.price = 120000;
    l.dealingKind = 1;
    l.sellerKind = 1;
    l.itemKind = 1;
    l.safeDealingKind = 0;
    l.loginKind = 0;
    l.marketId = 55;
    l.marketRank = 2;
    l.regTime = 1'000'000;
    return l;
}

constexpr std::int64_t kNow = 1'000'060;

// Builds a new matcher per call, so no watch or pattern carries over between cases; id 1 and
// member "m" are arbitrary.
bool Matches(const WatchConditions& c, const ListingFacts& l) {
    WatchMatcher matcher;
    matcher.Add(1, "m", c);
    return !matcher.Match(l, kNow).empty();
}

TEST(WatchMatcher, KeywordWordsAreSubstringsInAnyOrderIgnoringAsciiCase) {
    const struct {
        const char* keyword;
        const char* subject;
        bool match;
    } cases[] = {
        {"아이폰", "아이폰 13 프로 팝니다", true},
        {"의자", "사무용 의자 팝니다", true},       // two syllables
        {"폰 13", "아이폰 13 프로", true},          // a one-syllable word
        {"프로 아이폰", "아이폰 13 프로", true},    // order does not matter
        {"아이폰 갤럭시", "아이폰 13 프로", false}, // every word must occur
        {"iphone", "IPHONE 13 Pro", true},
        {"아이패드", "아이폰 13", false},
    };
    // Each word must occur somewhere in the subject as a substring: "폰" is found inside "아이폰", and
    // "갤럭시" missing from the subject fails the whole watch.
    for (const auto& c : cases) {
        EXPECT_EQ(Matches(Watch(K(c.keyword)), Listing(K(c.subject))), c.match)
            << c.keyword << " / " << c.subject;
    }
}

TEST(WatchMatcher, TrailBytesNeverMatchAsciiLetters) {
    // "갂" is 0x81 0x41: its trail byte is the letter 'A'.
    const std::string subject = "\x81\x41\x81\x42 x";
    // A byte-wise search would find "AB" (and so "ab" without case) inside the two syllables; the
    // matcher must step over each two-byte character whole.
    EXPECT_FALSE(Matches(Watch("ab"), Listing(subject)));
    EXPECT_FALSE(Matches(Watch("a"), Listing(subject)));
    EXPECT_TRUE(Matches(Watch("\x81\x41"), Listing(subject)));
}

TEST(WatchMatcher, EveryConditionIsApplied) {
    struct Case {
        const char* name;
        std::function<void(WatchConditions&)> condition;
        std::function<void(ListingFacts&)> listing;
        bool match;
    };
    // Each case changes one condition and possibly one fact of the listing. With the listing price
    // 120000: from 130000 excludes, to 100000 excludes, and 100000 to 120000 matches, so both
    // bounds are inclusive. A listing with no price fails a lower bound or a stated-price demand
    // but passes an upper bound alone. Dealing kind 3 satisfies a watch for kind 2, while kind 1
    // does not. Listing rank 2 passes watch rank "2" and fails "1". A listing four days before
    // kNow fails a term of "3".
    const Case cases[] = {
        {"category 1 other", [](auto& c) { c.category1Id = "3"; }, [](auto&) {}, false},
        {"category 1 same", [](auto& c) { c.category1Id = "2"; }, [](auto&) {}, true},
        {"category 2 other",
         [](auto& c) {
             c.category1Id = "2";
             c.category2Id = "22";
         },
         [](auto&) {}, false},
        {"price below", [](auto& c) { c.priceFrom = "130000"; }, [](auto&) {}, false},
        {"price above", [](auto& c) { c.priceTo = "100000"; }, [](auto&) {}, false},
        {"price inside",
         [](auto& c) {
             c.priceFrom = "100000";
             c.priceTo = "120000";
         },
         [](auto&) {}, true},
        {"price 0 to 0 is no bound",
         [](auto& c) {
             c.priceFrom = "0";
             c.priceTo = "0";
         },
         [](auto&) {}, true},
        {"price stated wanted", [](auto& c) { c.priceStated = "1"; },
         [](auto& l) { l.price.reset(); }, false},
        {"no price, lower bound", [](auto& c) { c.priceFrom = "1000"; },
         [](auto& l) { l.price.reset(); }, false},
        {"no price, upper bound only", [](auto& c) { c.priceTo = "1000"; },
         [](auto& l) { l.price.reset(); }, true},
        {"parcel wanted, direct only", [](auto& c) { c.dealingKind = "2"; }, [](auto&) {}, false},
        {"parcel wanted, both offered", [](auto& c) { c.dealingKind = "2"; },
         [](auto& l) { l.dealingKind = 3; }, true},
        {"business seller", [](auto& c) { c.sellerKind = "2"; }, [](auto&) {}, false},
        {"refurbished", [](auto& c) { c.itemKind = "2"; }, [](auto&) {}, false},
        {"safe dealing", [](auto& c) { c.safeDealingKind = "1"; }, [](auto&) {}, false},
        {"login needed", [](auto& c) { c.loginKind = "1"; }, [](auto&) {}, false},
        {"login not needed", [](auto& c) { c.loginKind = "0"; }, [](auto&) {}, true},
        {"top 15% market", [](auto& c) { c.marketRank = "1"; }, [](auto&) {}, false},
        {"top 30% market", [](auto& c) { c.marketRank = "2"; }, [](auto&) {}, true},
        {"older than term", [](auto& c) { c.searchTerm = "3"; },
         [](auto& l) { l.regTime = kNow - 4 * 86400; }, false},
        {"fraud reports excluded", [](auto& c) { c.theCheat = "0"; },
         [](auto& l) { l.cheatCount = 2; }, false},
        {"fraud reports included", [](auto& c) { c.theCheat = "1"; },
         [](auto& l) { l.cheatCount = 2; }, true},
    };
    // Fresh copies per case keep one case's change from leaking into the next.
    for (const auto& c : cases) {
        auto watch = Watch(K("아이폰"));
        auto listing = Listing(K("아이폰 13"));
        c.condition(watch);
        c.listing(listing);
        EXPECT_EQ(Matches(watch, listing), c.match) << c.name;
    }
}

TEST(WatchMatcher, AllCategoriesComeFromTheResolver) {
    // The resolver returns nullopt for ids "1" and "29", which the matcher then treats as any
    // category at that level, and a number for the rest.
    WatchMatcher matcher([](std::string_view id) -> std::optional<std::int64_t> {
        if (id == "1" || id == "29") { // the "all" entries
            return std::nullopt;
        }
        return std::stoll(std::string(id));
    });
    // Category 1 is "all", so its child "11" must not restrict either; the second watch names
    // category 2 (the listing's) with an "all" child. Both must match, giving 2 hits.
    auto anyWhere = Watch("camera");
    anyWhere.category1Id = "1";
    anyWhere.category2Id = "11";
    auto allOfTwo = Watch("camera");
    allOfTwo.category1Id = "2";
    allOfTwo.category2Id = "29";
    matcher.Add(1, "m", anyWhere);
    matcher.Add(2, "m", allOfTwo);
    EXPECT_EQ(matcher.Match(Listing("camera"), kNow).size(), 2u);
}

TEST(WatchMatcher, MarketListsOfTheMember) {
    WatchMatcher matcher;
    auto assignedOnly = Watch("camera");
    assignedOnly.assignedOnly = "1";
    matcher.Add(1, "m1", Watch("camera"));
    matcher.Add(2, "m1", assignedOnly);
    matcher.Add(3, "m2", Watch("camera"));
    const auto listing = Listing("camera");

    // Without market lists the assigned-only watch 2 cannot match, so only watches 1 and 3 hit, in
    // that order.
    EXPECT_EQ(matcher.Match(listing, kNow), (std::vector<WatchHit>{{"m1", 1}, {"m2", 3}}));
    // Putting market 55, the listing's market, on m1's assigned list lets watch 2 match as well,
    // making 3 hits.
    matcher.SetMarkets("m1", {55}, {});
    EXPECT_EQ(matcher.Match(listing, kNow).size(), 3u);
    // With 55 both assigned and excluded, every watch of m1 drops out, the plain one included.
    matcher.SetMarkets("m1", {55}, {55}); // excluded wins
    EXPECT_EQ(matcher.Match(listing, kNow), (std::vector<WatchHit>{{"m2", 3}}));
}

TEST(WatchMatcher, RemovalLeavesNoTrace) {
    WatchMatcher matcher;
    matcher.Add(1, "m1", Watch("camera"));
    matcher.Add(2, "m2", Watch("camera"));
    matcher.Add(3, "m2", Watch("lens"));
    // Three watches use two distinct keywords, so two patterns; removing watch 1 must keep
    // "camera" alive for watch 2.
    EXPECT_EQ(matcher.PatternCount(), 2u); // equal keywords share one pattern
    matcher.Remove(1);
    EXPECT_EQ(matcher.Match(Listing("camera lens"), kNow),
              (std::vector<WatchHit>{{"m2", 2}, {"m2", 3}}));
    // Removing the member removes both its watches and, with no user left, both patterns.
    matcher.RemoveMember("m2");
    EXPECT_EQ(matcher.WatchCount(), 0u);
    EXPECT_EQ(matcher.PatternCount(), 0u);
    EXPECT_TRUE(matcher.Match(Listing("camera lens"), kNow).empty());
    // Adding an existing id replaces its conditions rather than adding a second watch, so "lens"
    // no longer matches.
    matcher.Add(1, "m1", Watch("lens")); // an id may be re-added with new conditions
    matcher.Add(1, "m1", Watch("camera"));
    EXPECT_EQ(matcher.WatchCount(), 1u);
    EXPECT_EQ(matcher.Match(Listing("lens"), kNow).size(), 0u);
}

TEST(IdSelection, AllOrBlankSeparatedIdsElseNothing) {
    // "0" selects everything; ids are otherwise blank-separated and kept in the given order, a
    // trailing blank is allowed, and "12 7 " yields {12, 7}.
    auto all = interest::ParseIdSelection("0");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->all);
    auto some = interest::ParseIdSelection("12 7 ");
    ASSERT_TRUE(some);
    EXPECT_FALSE(some->all);
    EXPECT_EQ(some->ids, (std::vector<std::int64_t>{12, 7}));
    // Refused: empty or all-blank input, a non-digit, a sign, a comma separator and a value beyond
    // the range of int64.
    for (const char* bad : {"", " ", "12 x", "-3", "1,2", "99999999999999999999"}) {
        EXPECT_FALSE(interest::ParseIdSelection(bad)) << bad;
    }
}

} // namespace
} // namespace pelorind::watch
