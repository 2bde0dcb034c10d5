// The shared search records: condition wire form, result table, decoding of
// result pages, list records, list ordering and sorting.

#include "RowText.h"
#include "core/common/Cp949.h"
#include "core/common/ResultTable.h"
#include "core/common/TplItemInfo.h"
#include "core/common/TplSearchInfo.h"
#include "core/net/Protocol.h"
#include "core/search/DecodeResultRows.h"
#include "core/search/ResultList.h"

#include <gtest/gtest.h>
#include <random>

namespace pelorin {
namespace {

using search::DecodeResultRows;
using testing::Page;
using testing::WireRow;

// Member pointers from kSearchInfoFields give every field its own name, so a field sent in the
// wrong slot shows up by name. FormatSearchInfo puts no separator after the last field, so one is
// appended before splitting.
TEST(FormatSearchInfo, SendsTheTwentyTwoFieldsInWireOrder) {
    TplSearchInfo info;
    // Every field holds its own name, so the wire shows which went where.
    for (const auto& f : kSearchInfoFields)
        info.*f.member = std::string(f.name);
    const auto fields = net::SplitFields(FormatSearchInfo(info) + "\x01", '\x01');
    const std::vector<std::string> expected = {
        "SearchKind",      "MemberKey",   "AssignedOnly", "Reserved4",  "Reserved5",
        "Reserved6",       "Category1ID", "Category2ID",  "PriceFrom",  "PriceTo",
        "PriceStated",     "Keyword",     "DealingKind",  "SellerKind", "ItemKind",
        "SafeDealingKind", "LoginKind",   "MarketRank",   "SearchTerm", "TheCheat",
        "Reserved23",      "Reserved25"};
    EXPECT_EQ(fields, expected);
}

TEST(FormatSearchInfo, EmptyFieldsKeepTheirSeparators) {
    const std::string wire = FormatSearchInfo(TplSearchInfo{});
    // 22 empty fields are joined by 21 separators and nothing else.
    EXPECT_EQ(wire, std::string(21, '\x01'));
}

// The bytes 0x01, 0x02 and 0x04 inside the keyword are each sent as a space. There are still 22
// fields, the keyword stays at index 11, and TheCheat stays at index 19.
TEST(FormatSearchInfo, SeparatorBytesInAFieldCannotShiftTheFields) {
    TplSearchInfo info;
    info.Keyword = "a\x01"
                   "b\x02"
                   "c\x04"
                   "d";
    info.TheCheat = "1";
    const auto fields = net::SplitFields(FormatSearchInfo(info) + "\x01", '\x01');
    ASSERT_EQ(fields.size(), 22u);
    EXPECT_EQ(fields[11], "a b c d");
    EXPECT_EQ(fields[19], "1");
}

// Only members with a wire position receive names. Any others stay empty on both sides, so the
// equality covers exactly what travels on the wire.
TEST(ParseSearchInfo, ReadsBackWhatFormatSearchInfoSent) {
    TplSearchInfo sent;
    for (const auto& f : kSearchInfoFields)
        if (f.wirePosition > 0)
            sent.*f.member = std::string(f.name);
    const auto fields = net::SplitFields(FormatSearchInfo(sent) + "\x01", '\x01');
    // At the start of the fields and behind a leading field (FL02 after a
    // selector, SN00 after nothing).
    std::vector<std::string> behind = {"x"};
    behind.insert(behind.end(), fields.begin(), fields.end());
    EXPECT_EQ(ParseSearchInfo(fields), sent);
    EXPECT_EQ(ParseSearchInfo(behind, 1), sent);
}

// 22 fields read from index 0 are enough. Starting at index 1 leaves only 21, which is refused, as
// are an empty list and a start past the end.
TEST(ParseSearchInfo, RefusesTooFewFields) {
    const std::vector<std::string> fields(22, "");
    EXPECT_TRUE(ParseSearchInfo(fields).has_value());
    EXPECT_FALSE(ParseSearchInfo(fields, 1).has_value());
    EXPECT_FALSE(ParseSearchInfo({}).has_value());
    EXPECT_FALSE(ParseSearchInfo(fields, 30).has_value());
}

// The subject limit is 100 bytes. Cutting at 100 would take 99 'a' plus one byte of 가, so the
// whole character is dropped and 99 bytes remain. MarketName is cut to 50 bytes and MarketID to 4.
TEST(ResultTable, CutsTextsToTheirByteLimitsWithoutSplittingACharacter) {
    ResultTable t;
    ResultRowValues v;
    const std::string subject = K(std::string(99, 'a') + "가나"); // 99 + 2 + 2 bytes
    const std::string market = K("마켓") + std::string(60, 'x');
    v.Subject = subject;
    v.MarketName = market;
    v.MarketID = "ABCDE";
    const auto r = t.Append(v);
    EXPECT_EQ(t.Text(r, ResultField::Subject), std::string(99, 'a')); // not 99 + half of 가
    EXPECT_EQ(t.Text(r, ResultField::MarketName).size(), 50u);
    EXPECT_EQ(t.Text(r, ResultField::MarketID), "ABCD");
}

// Ids are numbered from 1, and Clear restarts them at 1.
TEST(ResultTable, IdsCountFromOneAndRestartAfterClear) {
    ResultTable t;
    t.Append({});
    t.Append({});
    EXPECT_EQ(t.ID(1), 2);
    t.Clear();
    EXPECT_TRUE(t.Empty());
    EXPECT_EQ(t.ID(t.Append({})), 1);
}

// An empty row is appended first so the source row has id 2. A copy that simply carried the id
// over would therefore fail the id check, since the new table numbers its row 1.
TEST(ResultTable, ARowCopiedThroughItsValuesKeepsEveryField) {
    ResultTable from;
    ResultRowValues v;
    v.MarketID = "M1";
    v.LinkID = "L2";
    v.MarketName = "n3";
    v.Subject = "s4";
    v.ItemURL = "u5";
    v.Price = "6";
    v.SafeDealingKind = "7";
    v.LoginKind = "8";
    v.PrePaidPhone = "9";
    v.CheatNumber = "010";
    v.CheatCount = "11";
    v.RegDate = "2026-12-12";
    v.PageNo = 13;
    v.MarketRank = 14;
    v.IsDonationPage = 1;
    v.ItemKind = 2;
    from.Append({});
    const auto r = from.Append(v);
    ResultTable to;
    const auto c = to.Append(from.Values(r));
    for (std::size_t i = 0; i < kResultFieldCount; ++i) {
        const auto f = static_cast<ResultField>(i);
        const bool id = f == ResultField::ID; // the new table numbers its own rows
        EXPECT_EQ(to.Text(c, f), from.Text(r, f)) << kResultFields[i].name;
        EXPECT_EQ(to.Integer(c, f), id ? 1 : from.Integer(r, f)) << kResultFields[i].name;
    }
}

// 3000 URLs of lengths up to about 490 bytes fill many storage chunks. Each text must read back
// exactly, including texts stored next to a chunk boundary.
TEST(ResultTable, KeepsTextsIntactAcrossManyArenaChunks) {
    ResultTable t;
    std::vector<std::string> urls;
    for (int i = 0; i < 3000; ++i) {
        urls.push_back("http://x/" + std::to_string(i) +
                       std::string(static_cast<std::size_t>(i % 480), 'u'));
        ResultRowValues v;
        v.ItemURL = urls.back();
        t.Append(v);
    }
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(t.Text(static_cast<ResultTable::Row>(i), ResultField::ItemURL),
                  urls[static_cast<std::size_t>(i)]);
}

// Both sort orders over rows given as (RegDate, LinkID), each case with the
// order expected after the first sort and after the second one (applied to
// the first one's result). Empty texts have no bytes to copy (the sanitizer
// build reports a copy from no address).
TEST(ResultTable, SortsByRegDateThenLinkIdAsTextDescending) {
    using Rows = std::vector<ResultTable::Row>;
    // Trace of the first case: date 12-02 (row 1) comes first. Among the 12-01 rows, "9" beats
    // "10" as text, and the two "10" rows keep their order, giving 1,2,0,3. Sorting by id then
    // gives 1 followed by ids 4,3,1, which are rows 3,2,0.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> rows;
        Rows byLinkId, thenById;
    };
    const std::vector<Case> cases = {
        // "9" sorts above "10" as text; equal rows keep their order.
        {"dates and link ids",
         {{"2026-12-01", "10"}, {"2026-12-02", "1"}, {"2026-12-01", "9"}, {"2026-12-01", "10"}},
         {1, 2, 0, 3},
         {1, 3, 2, 0}},
        {"empty texts sort last",
         {{"", ""}, {"2026-12-01", ""}, {"", "5"}, {"2026-12-02", "1"}},
         {3, 1, 2, 0},
         {3, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        ResultTable t;
        for (const auto& [date, link] : c.rows) {
            ResultRowValues v;
            v.RegDate = date;
            v.LinkID = link;
            t.Append(v);
        }
        auto order = t.AllRows();
        t.SortRows(order, ResultSort::RegDateThenLinkIdDesc);
        EXPECT_EQ(order, c.byLinkId) << c.what;
        t.SortRows(order, ResultSort::RegDateThenIdDesc);
        EXPECT_EQ(order, c.thenById) << c.what;
    }
}

// The table's Marker becomes the page number of every decoded row. The expected texts are those a
// default WireRow carries.
TEST(DecodeResultRows, StoresEveryFieldByTheRowLayout) {
    ResultTable t;
    t.Marker = 2;
    WireRow w;
    const auto r = DecodeResultRows(t, Page({w}));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.added, 1u);
    EXPECT_EQ(t.PageNo(0), 2);
    EXPECT_EQ(t.Text(0, ResultField::LinkID), "1001");
    EXPECT_EQ(t.Text(0, ResultField::MarketID), "M01");
    EXPECT_EQ(t.Text(0, ResultField::MarketName), K("중고나라"));
    EXPECT_EQ(t.Text(0, ResultField::Subject), K("아이폰 팝니다"));
    EXPECT_EQ(t.Text(0, ResultField::ItemURL), w.ItemURL);
    EXPECT_EQ(t.Text(0, ResultField::Price), K("350,000원"));
    EXPECT_EQ(t.Integer(0, ResultField::MarketRank), 1);
    EXPECT_EQ(t.Integer(0, ResultField::IsDonationPage), 0);
    EXPECT_EQ(t.Text(0, ResultField::SafeDealingKind), "1");
    EXPECT_EQ(t.Text(0, ResultField::LoginKind), "0");
    EXPECT_EQ(t.Text(0, ResultField::PrePaidPhone), "0");
    EXPECT_EQ(t.Text(0, ResultField::CheatNumber), "01012345678");
    EXPECT_EQ(t.Text(0, ResultField::CheatCount), "5");
    EXPECT_EQ(t.Text(0, ResultField::RegDate), "2026-12-01");
    EXPECT_EQ(t.Integer(0, ResultField::ItemKind), 1);
}

// Only the whole text "0원" is replaced. A leading space, a bare "0" or an empty price is stored
// unchanged.
TEST(DecodeResultRows, ReplacesOnlyTheExactZeroWonPrice) {
    struct Case {
        const char* wire;
        const char* stored;
    };
    for (const Case& c : {Case{"0원", "본문 참조"}, Case{"10원", "10원"}, Case{" 0원", " 0원"},
                          Case{"0", "0"}, Case{"", ""}}) {
        ResultTable t;
        WireRow w;
        w.Price = c.wire;
        ASSERT_TRUE(DecodeResultRows(t, Page({w})).ok);
        EXPECT_EQ(t.Text(0, ResultField::Price), K(c.stored)) << c.wire;
    }
}

// Decoding stops at the bad row. The row before it stays, the row after it is never added, and
// badRow is the 0-based index 1.
TEST(DecodeResultRows, ABadRowEndsThePageAndKeepsTheRowsBeforeIt) {
    struct Case {
        const char* what;
        std::function<void(WireRow&)> spoil;
    };
    const std::vector<Case> cases = {
        {"MarketRank not a number", [](WireRow& w) { w.MarketRank = "best"; }},
        {"IsDonationPage out of range", [](WireRow& w) { w.IsDonationPage = "70000"; }},
        {"ItemKind not a number", [](WireRow& w) { w.ItemKind = "1a"; }},
    };
    for (const Case& c : cases) {
        WireRow good1, bad, good2;
        good1.LinkID = "1";
        good2.LinkID = "3";
        c.spoil(bad);
        ResultTable t;
        const auto r = DecodeResultRows(t, Page({good1, bad, good2}));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.added, 1u) << c.what;
        EXPECT_EQ(r.badRow, 1u) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        ASSERT_EQ(t.Count(), 1u) << c.what;
        EXPECT_EQ(t.Text(0, ResultField::LinkID), "1");
    }
}

// The second row lacks its last field, so it has 13 fields. The first row is still added, and the
// error names the 14 fields a row needs.
TEST(DecodeResultRows, MissingFieldsAndEmptyPieces) {
    ResultTable t;
    std::string truncated = Page({WireRow{}});
    truncated.resize(truncated.rfind('\x01')); // drop ItemKind
    auto r = DecodeResultRows(t, Page({WireRow{}}) + "\x02" + truncated);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.added, 1u);
    EXPECT_NE(r.error.find("14 fields"), std::string::npos) << r.error;

    // A trailing record separator adds nothing; an empty body adds nothing.
    ResultTable u;
    r = DecodeResultRows(u, Page({WireRow{}, WireRow{}}) + "\x02");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.added, 2u);
    r = DecodeResultRows(u, "");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.added, 0u);
    // firstRow is the index the next row would take, here the two rows already stored, even when
    // nothing is added.
    EXPECT_EQ(r.firstRow, 2u);
}

// A row parsed alone takes its page number from the second argument. Without its last field, it
// fails with the same 14-field error.
TEST(ParseResultRow, OneRowOnItsOwn) {
    std::string error;
    const std::string wire = WireRow{}.Wire();
    const auto v = search::ParseResultRow(wire, 4, error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->PageNo, 4);
    EXPECT_EQ(v->CheatNumber, "01012345678");
    EXPECT_FALSE(search::ParseResultRow(wire.substr(0, wire.rfind('\x01')), 4, error));
    EXPECT_NE(error.find("14 fields"), std::string::npos) << error;
}

// Only the first ten characters of a date are kept. A shorter value, including an empty one, is
// stored unchanged.
TEST(DecodeResultRows, RegDateKeepsTheFirstTenCharacters) {
    for (const auto& [wire, stored] : std::vector<std::pair<std::string, std::string>>{
             {"2026-12-01 10:20:30", "2026-12-01"}, {"2026-12", "2026-12"}, {"", ""}}) {
        ResultTable t;
        WireRow w;
        w.RegDate = wire;
        ASSERT_TRUE(DecodeResultRows(t, Page({w})).ok);
        EXPECT_EQ(t.Text(0, ResultField::RegDate), stored);
    }
}

// Commas and 원 are skipped ("12원34" gives 1234), and "본문 참조" with or without spaces gives 0. A
// dot, other text or an empty price gives no value.
TEST(TplItemInfo, ParsesListPrices) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> price;
    };
    for (const Case& c :
         {Case{"본문 참조", 0}, Case{" 본문 참조 ", 0}, Case{"350,000원", 350000},
          Case{"1,000,000,000원", 1000000000}, Case{"0", 0}, Case{"가격문의", std::nullopt},
          Case{"", std::nullopt}, Case{"12원34", 1234}, Case{"1.5원", std::nullopt}}) {
        EXPECT_EQ(ParseListPrice(K(c.text)), c.price) << c.text;
    }
}

// The column 0 icon follows the report count when a number is present: 0 gives none, 1-3 few, 4-6
// more and 7-200 many. Counts above 200, or an empty number, give none.
TEST(TplItemInfo, FraudReportIconLevels) {
    struct Case {
        const char* number;
        int count;
        int image;
    };
    for (const Case& c : {Case{"0101234", 0, IMG_NONE}, Case{"0101234", 1, IMG_CHEAT_FEW},
                          Case{"0101234", 3, IMG_CHEAT_FEW}, Case{"0101234", 4, IMG_CHEAT_MORE},
                          Case{"0101234", 5, IMG_CHEAT_MORE}, Case{"0101234", 6, IMG_CHEAT_MORE},
                          Case{"0101234", 7, IMG_CHEAT_MANY}, Case{"0101234", 200, IMG_CHEAT_MANY},
                          Case{"0101234", 201, IMG_NONE}, Case{"", 5, IMG_NONE}}) {
        TplItemInfo i;
        i.CheatNumber = c.number;
        i.CheatCount = c.count;
        EXPECT_EQ(ColumnImageIndex(i, 0), c.image) << c.number << " " << c.count;
    }
    TplItemInfo i;
    i.LoginKind = "1";
    i.IsDonationPage = 1;
    // Columns 1 to 3 show login, donation and best-market icons. The best-market icon appears only
    // for MarketRank 1, which the next check confirms.
    i.MarketRank = 1;
    EXPECT_EQ(ColumnImageIndex(i, 1), IMG_LOGIN);
    EXPECT_EQ(ColumnImageIndex(i, 2), IMG_DONATION);
    EXPECT_EQ(ColumnImageIndex(i, 3), IMG_BEST_MARKET);
    i.MarketRank = 2;
    EXPECT_EQ(ColumnImageIndex(i, 3), IMG_NONE);
}

// A table of five rows shown in rlvNormal, for the list tests.
class ResultListTest : public ::testing::Test {
protected:
    // Five rows on page 1, listed with RefillAll. Prices "0원" become "본문 참조" on decoding, which
    // the price sort treats as having no price.
    void SetUp() override {
        const std::vector<std::tuple<const char*, const char*, const char*, const char*>> rows = {
            // LinkID, Price, RegDate, Subject
            {"1", "30,000원", "2026-12-01", "b"}, {"2", "0원", "2026-12-03", "A"},
            {"3", "5,000원", "2026-12-02", "c"},  {"4", "120,000원", "2026-12-01", "B"},
            {"5", "0원", "2026-12-02", "a"},
        };
        std::vector<WireRow> page;
        for (const auto& [link, price, date, subject] : rows) {
            WireRow w;
            w.LinkID = link;
            w.Price = price;
            w.RegDate = date;
            w.Subject = subject;
            page.push_back(w);
        }
        table.Marker = 1;
        ASSERT_TRUE(DecodeResultRows(table, Page(page)).ok);
        fill = search::ListRowsForFill(table, search::FillMode::RefillAll);
    }
    std::vector<std::string> LinkIds() const {
        std::vector<std::string> out;
        for (const auto& i : fill.items)
            out.push_back(i.LinkID);
        return out;
    }
    ResultTable table;
    search::ListFill fill;
};

// Trace: 12-03 (link 2) comes first. Then the 12-02 rows in descending link order, 5 and 3, then
// the 12-01 rows, 4 and 1.
TEST_F(ResultListTest, FillOrderIsRegDateThenLinkIdDescending) {
    EXPECT_EQ(LinkIds(), (std::vector<std::string>{"2", "5", "3", "4", "1"}));
    EXPECT_TRUE(fill.complete);
}

// The sort column starts at 4, so the first click selects the price column ascending and the
// second reverses it. Links 2 and 5 have no price and stay last in their earlier order both times.
TEST_F(ResultListTest, PriceSortPutsRowsWithoutPriceLastBothWays) {
    search::ListSortState s;
    s.sortColumn = 4;
    s.Click(search::kNormalPriceColumn);
    ASSERT_TRUE(s.ascending);
    search::SortListRows(table, fill.rows, fill.items, s.sortColumn, s.ascending);
    EXPECT_EQ(LinkIds(), (std::vector<std::string>{"3", "1", "4", "2", "5"}));
    s.Click(search::kNormalPriceColumn);
    ASSERT_FALSE(s.ascending);
    search::SortListRows(table, fill.rows, fill.items, s.sortColumn, s.ascending);
    EXPECT_EQ(LinkIds(), (std::vector<std::string>{"4", "1", "3", "2", "5"}));
    // Sorting moves the table rows and the list items together, so each position must still name
    // the same link.
    for (std::size_t i = 0; i < fill.rows.size(); ++i)
        EXPECT_EQ(table.Text(fill.rows[i], ResultField::LinkID), fill.items[i].LinkID);
}

// Column 5 is the subject. Starting from 2,5,3,4,1, the a-subjects keep 2 before 5 and the
// b-subjects keep 4 before 1, and c comes last.
TEST_F(ResultListTest, TextColumnsIgnoreAsciiCase) {
    search::SortListRows(table, fill.rows, fill.items, 5, true);
    // a/A and b/B compare equal and keep their previous order.
    EXPECT_EQ(LinkIds(), (std::vector<std::string>{"2", "5", "4", "1", "3"}));
}

// The new row is decoded under marker 2, and AppendPage lists only that row, tagged page 2.
TEST_F(ResultListTest, AppendPageTakesOnlyTheLatestPage) {
    table.Marker = 2;
    WireRow w;
    w.LinkID = "9";
    ASSERT_TRUE(DecodeResultRows(table, Page({w})).ok);
    const auto page = search::ListRowsForFill(table, search::FillMode::AppendPage);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].LinkID, "9");
    EXPECT_EQ(page.items[0].PageNo, 2);
}

// All three rows share one date and list by link as text, 30, 20, 10. The price "문의" cannot be
// read, so the fill stops before link 20, is marked incomplete, and keeps rows and items the same
// length.
TEST_F(ResultListTest, AnUnreadablePriceEndsTheFillAtThatRow) {
    table.Marker = 2;
    WireRow w1, w2, w3;
    w1.RegDate = w2.RegDate = w3.RegDate = "2026-12-09";
    w1.LinkID = "30";
    w2.LinkID = "20";
    w2.Price = "문의";
    w3.LinkID = "10";
    ASSERT_TRUE(DecodeResultRows(table, Page({w1, w2, w3})).ok);
    const auto page = search::ListRowsForFill(table, search::FillMode::AppendPage);
    EXPECT_FALSE(page.complete);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.items[0].LinkID, "30");
}

// A fixed seed makes the 300 rows reproducible. Links drawn from 50 values and repeated texts
// leave many ties, so both sorts must also order equal rows the same way. Passing false lists rows
// without building items.
TEST(SortRowsByColumn, GivesTheOrderOfTheItemSortForEveryColumnAndDirection) {
    std::mt19937 rng(3);
    const char* prices[] = {"0원", "1,000원", "999원", "12,000원", "본문 참조", "1,000원"};
    const char* subjects[] = {"abc", "ABD", "가나", "aBc", "Zed", "zed"};
    std::vector<WireRow> page;
    for (int i = 0; i < 300; ++i) {
        WireRow w;
        w.LinkID = std::to_string(rng() % 50);
        w.Price = prices[rng() % 6];
        w.Subject = subjects[rng() % 6];
        w.MarketName = subjects[rng() % 6];
        w.RegDate = "2026-12-0" + std::to_string(rng() % 3);
        w.CheatNumber = rng() % 2 ? "010" : "";
        w.CheatCount = std::to_string(rng() % 9);
        w.LoginKind = std::to_string(rng() % 2);
        w.IsDonationPage = std::to_string(rng() % 2);
        w.MarketRank = std::to_string(rng() % 3);
        page.push_back(w);
    }
    ResultTable t;
    ASSERT_TRUE(DecodeResultRows(t, Page(page)).ok);
    const auto start = search::ListRowsForFill(t, search::FillMode::RefillAll);
    const auto bare = search::ListRowsForFill(t, search::FillMode::RefillAll, false);
    ASSERT_EQ(bare.rows, start.rows);
    EXPECT_TRUE(bare.items.empty());
    for (int column = 0; column <= 7; ++column)
        for (bool ascending : {true, false}) {
            auto withItems = start;
            search::SortListRows(t, withItems.rows, withItems.items, column, ascending);
            auto rows = start.rows;
            search::SortRowsByColumn(t, rows, column, ascending);
            EXPECT_EQ(rows, withItems.rows) << "column " << column << " ascending " << ascending;
            for (std::size_t i = 0; i < rows.size(); ++i)
                ASSERT_EQ(ColumnImageIndex(t, rows[i], column % 4),
                          ColumnImageIndex(withItems.items[i], column % 4));
        }
}

TEST(CompareTextNoCase, FoldsOnlyAsciiLettersOutsideDoubleByteCharacters) {
    EXPECT_EQ(CompareTextNoCase("abc", "ABC"), 0);
    // A text that is a prefix of another sorts before it.
    EXPECT_LT(CompareTextNoCase("ab", "abc"), 0);
    // 0x81 0x41 and 0x81 0x61 are two different characters; the second
    // byte must not be folded.
    EXPECT_NE(CompareTextNoCase("\x81\x41", "\x81\x61"), 0);
}

} // namespace
} // namespace pelorin
