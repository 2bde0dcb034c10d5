// The market-watch reply decoders: what a good reply gives, and where a
// cut or bad reply stops with what it keeps.
#include "core/watch/WatchReplies.h"

#include "core/common/Cp949.h"

#include <gtest/gtest.h>

namespace pelorin::watch {
namespace {

// Puts the separator only between parts, so a single part comes back unchanged and an empty list
// gives an empty string.
std::string Join(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? std::string(1, sep) : std::string()) + parts[i];
    return out;
}
// Fields of one record are joined by byte 0x01, and records of a body by byte 0x02.
std::string Record(const std::vector<std::string>& fields) {
    return Join(fields, '\x01');
}
std::string Body(const std::vector<std::string>& records) {
    return Join(records, '\x02');
}

// A well-formed result record of fifteen fields: watch id, then link id. The tests rely on these
// positions: field 7 is read as market rank and field 8 as a number too. Fields 11 to 13 carry
// blanks that decoding trims, and the last is a timestamp.
std::vector<std::string> ResultFields(const std::string& watchId, const std::string& linkId) {
    return {watchId,      linkId,   "7",       K("알뜰장터"), K("아이폰 팝니다"),
            "http://m/1", K("0원"), "3",       "0",           "1",
            "2",          " 1 ",    " 12-34 ", " 2 ",         "2026-12-12 10:11:12"};
}

// Two watches with ids 11 and 12 receive six records: three for 11, two for 12 and one for 99,
// which matches no entry. Every record becomes a row, while each entry's ResultCount counts only
// rows with its own id.
TEST(WatchResultsDecoding, RowsAreTaggedWithTheirWatchAndCountedPerEntry) {
    TplAlarmSearchList list;
    TplSearchInfo a, b;
    a.Keyword = "a";
    b.Keyword = "b";
    list.WatchAt(list.AddWatch(a))->WatchID = 11;
    list.WatchAt(list.AddWatch(b))->WatchID = 12;
    const std::string body =
        Body({Record(ResultFields("11", "1")), Record(ResultFields("11", "2")),
              Record(ResultFields("11", "3")), Record(ResultFields("12", "4")),
              Record(ResultFields("12", "5")), Record(ResultFields("99", "6"))});
    const WatchDecodeResult r = DecodeWatchResults(list, body);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.added, 6u);
    EXPECT_EQ(WatchRowCount(r), 6);
    EXPECT_EQ(list.FindWatch(11)->ResultCount, 3);
    EXPECT_EQ(list.FindWatch(12)->ResultCount, 2);
    const ResultTable& t = *list.Results;
    ASSERT_EQ(t.Count(), 6u);
    // The row's PageNo carries the record's watch id, so the unmatched record at row 5 shows 99.
    EXPECT_EQ(t.PageNo(5), 99); // kept although no entry has it
    EXPECT_EQ(t.Text(0, ResultField::LinkID), "1");
    EXPECT_EQ(t.Text(0, ResultField::MarketName), K("알뜰장터"));
    // The zero price text of the record reads back as a different fixed text.
    EXPECT_EQ(t.Text(0, ResultField::Price), K("본문 참조"));
    EXPECT_EQ(t.Integer(0, ResultField::MarketRank), 3);
    EXPECT_EQ(t.Text(0, ResultField::PrePaidPhone), "1");
    EXPECT_EQ(t.Text(0, ResultField::CheatNumber), "12-34");
    EXPECT_EQ(t.Text(0, ResultField::CheatCount), "2");
    // Only the part of the timestamp before its blank is kept.
    EXPECT_EQ(t.Text(0, ResultField::RegDate), "2026-12-12");
    EXPECT_EQ(t.Integer(0, ResultField::ItemKind), 0);
    // Row IDs start at 1.
    EXPECT_EQ(t.ID(0), 1);
}

// An empty body is a good reply with no records, not one empty record.
TEST(WatchResultsDecoding, EmptyBodyAddsNothing) {
    TplAlarmSearchList list;
    const WatchDecodeResult r = DecodeWatchResults(list, "");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.added, 0u);
    EXPECT_TRUE(list.Results->Empty());
}

// A bad record stops the reply: the rows before it stay with their counts
// and the reply counts 0 rows.
TEST(WatchResultsDecoding, BadRecordKeepsTheRowsBeforeIt) {
    // Each case supplies a third record that breaks decoding. The good fourth record after it must
    // not be added, so a count of 2 proves decoding stopped there.
    struct Case {
        const char* what;
        std::vector<std::string> bad;
    };
    // Returns a good record with one field, chosen by position, replaced by value.
    auto with = [](int field, std::string value) {
        auto f = ResultFields("11", "9");
        f[static_cast<std::size_t>(field)] = std::move(value);
        return f;
    };
    // Nine of the fifteen fields, too few for the decoder.
    auto cut = ResultFields("11", "9");
    cut.resize(9);
    const std::vector<Case> cases = {
        {"WatchID not a number", with(0, "x1")},
        {"WatchID empty", with(0, "")},
        {"MarketRank not a number", with(7, "high")},
        {"IsDonationPage not a number", with(8, "?")},
        {"record cut short", cut},
        {"binary garbage", {std::string("\xff\xfe\x00\x03", 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TplAlarmSearchList list;
        TplSearchInfo a;
        list.WatchAt(list.AddWatch(a))->WatchID = 11;
        const std::string body =
            Body({Record(ResultFields("11", "1")), Record(ResultFields("11", "2")), Record(c.bad),
                  Record(ResultFields("11", "3"))});
        const WatchDecodeResult r = DecodeWatchResults(list, body);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        // badRecord is the zero-based index of the failing record. added counts the rows kept
        // before it, while WatchRowCount reports 0 for any failed reply even though those rows
        // stay in the table.
        EXPECT_EQ(r.badRecord, 2u);
        EXPECT_EQ(r.added, 2u);
        EXPECT_EQ(WatchRowCount(r), 0);
        EXPECT_EQ(list.Results->Count(), 2u);
        EXPECT_EQ(list.FindWatch(11)->ResultCount, 2);
    }
}

// Empty numeric fields decode as 0 instead of failing like non-numeric text does, and a 5000-byte
// subject is stored shorter.
TEST(WatchResultsDecoding, EmptyNumericFieldsReadAsZeroAndLongTextsAreCut) {
    TplAlarmSearchList list;
    auto f = ResultFields("5", "1");
    f[7] = "";
    f[8] = "";
    f[4] = std::string(5000, 'x');
    const WatchDecodeResult r = DecodeWatchResults(list, Record(f));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(list.Results->Integer(0, ResultField::MarketRank), 0);
    EXPECT_LT(list.Results->Text(0, ResultField::Subject).size(), 5000u);
}

// Group records are identifier, order and name. Decoding stops at the first bad record, keeps the
// groups before it and sets ok false. A field after the name is ignored and the reply stays good,
// but an empty identifier fails.
TEST(WatchGroupsDecoding, CasesAsATable) {
    struct Case {
        const char* what;
        std::string body;
        std::size_t groups;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0, true},
        {"two groups", Body({Record({"g1", "1", K("가전")}), Record({"g2", "2", K("폰")})}), 2,
         true},
        {"order not a number", Body({Record({"g1", "1", "a"}), Record({"g2", "two", "b"})}), 1,
         false},
        {"too few fields", Body({Record({"g1", "1", "a"}), Record({"g2", "2"})}), 1, false},
        {"empty identifier", Body({Record({"", "1", "a"})}), 0, false},
        {"a field after the name", Body({Record({"g1", "1", "a", "new"})}), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WatchGroupsReply r = DecodeWatchGroups(c.body);
        EXPECT_EQ(r.groups.size(), c.groups);
        EXPECT_EQ(r.ok, c.ok);
    }
    // A body without any 0x02 byte is one record.
    const WatchGroupsReply r = DecodeWatchGroups(Record({"g7", "3", K("카메라")}));
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].GroupID, "g7");
    EXPECT_EQ(r.groups[0].Order, 3);
    EXPECT_EQ(r.groups[0].Name, K("카메라"));
}

// An entry record of eighteen fields whose positions map in order onto the conditions checked in
// the next test; the watch group id is the seventeenth.
std::vector<std::string> EntryFields(const std::string& id) {
    return {id,  "100", K("가전"), "101", K("TV"), "1000", "9000", "1",  K("티비"),
            "1", "2",   "3",       "4",   "5",     "6",    "0",    "g2", "1"};
}

TEST(WatchEntriesDecoding, FieldsGoToTheirConditions) {
    // Read by position: a field after the 18th is passed over.
    auto longer = EntryFields("42");
    longer.push_back("new");
    const WatchEntriesReply r = DecodeWatchEntries(Record(longer));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.entries.size(), 1u);
    const WatchEntryRecord& e = r.entries[0];
    EXPECT_EQ(e.WatchID, 42);
    EXPECT_EQ(e.Info.Category1ID, "100");
    EXPECT_EQ(e.Info.Category1Name, K("가전"));
    EXPECT_EQ(e.Info.Category2ID, "101");
    EXPECT_EQ(e.Info.Category2Name, K("TV"));
    EXPECT_EQ(e.Info.PriceFrom, "1000");
    EXPECT_EQ(e.Info.PriceTo, "9000");
    EXPECT_EQ(e.Info.PriceStated, "1");
    EXPECT_EQ(e.Info.Keyword, K("티비"));
    EXPECT_EQ(e.Info.DealingKind, "1");
    EXPECT_EQ(e.Info.SellerKind, "2");
    EXPECT_EQ(e.Info.ItemKind, "3");
    EXPECT_EQ(e.Info.SafeDealingKind, "4");
    EXPECT_EQ(e.Info.LoginKind, "5");
    EXPECT_EQ(e.Info.MarketRank, "6");
    EXPECT_EQ(e.Info.TheCheat, "0");
    EXPECT_EQ(e.Info.WatchGroupID, "g2");
    EXPECT_EQ(e.Info.AssignedOnly, "1");
    // SearchKind and MemberKey have no field in the entry record and stay empty.
    EXPECT_TRUE(e.Info.SearchKind.empty());
    EXPECT_TRUE(e.Info.MemberKey.empty());
}

// As with results, the first bad record (index 1) ends the load, and only the entry before it is
// kept. The one-field-short case shows all eighteen fields are required.
TEST(WatchEntriesDecoding, BadRecordEndsTheLoad) {
    auto cut = EntryFields("3");
    cut.resize(10);
    auto shorter = EntryFields("3");
    shorter.pop_back();
    struct Case {
        const char* what;
        std::vector<std::string> bad;
    };
    // "99999999999" is beyond the range of int and is rejected rather than wrapped.
    const std::vector<Case> cases = {{"WatchID not a number", EntryFields("abc")},
                                     {"WatchID out of range", EntryFields("99999999999")},
                                     {"WatchID with two signs", EntryFields("+-1")},
                                     {"record cut short", cut},
                                     {"one field too few", shorter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WatchEntriesReply r = DecodeWatchEntries(
            Body({Record(EntryFields("1")), Record(c.bad), Record(EntryFields("2"))}));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.badRecord, 1u);
        ASSERT_EQ(r.entries.size(), 1u);
        EXPECT_EQ(r.entries[0].WatchID, 1);
    }
}

// ParseWatchInteger accepts at most one leading sign followed by digits only. Blanks on either
// side, a lone sign and 2147483648, one past the largest int, all give nullopt.
TEST(WatchIntegers, OneOptionalSignAndDigitsOnly) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"17", 17},
        {"+17", 17},
        {"-3", -3},
        {"+-3", std::nullopt},
        {"--3", std::nullopt},
        {"-+3", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"2147483648", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWatchInteger(c.text), c.value) << c.text;
}

// The literals are split after each \x01 because a following digit would otherwise be read as part
// of the hex escape, turning \x01 and "4" into one wrong byte.
TEST(WatchRequestTexts, PayloadsAsTheServerReadsThem) {
    EXPECT_EQ(GroupChangeRequest(GROUP_DELETE, "m1", "g2", "_", "4"), "FF043\x01m1\x01g2\x01_\x01"
                                                                      "4");
    EXPECT_EQ(GroupChangeRequest(ENTRY_MOVE, "17", "0", "_", "0"), "FF0412\x01"
                                                                   "17\x01"
                                                                   "0\x01_\x01"
                                                                   "0");
    // The id follows the prefix directly, in decimal, with no separator.
    EXPECT_EQ(WatchDeleteRequest(17), "FD0617");
    EXPECT_EQ(WatchScanRequest("a@b.c"), "FD00a@b.c");
    EXPECT_EQ(WatchGroupsRequest("m1"), "FF00m1");
    EXPECT_EQ(WatchEntriesRequest("a@b.c"), "FL00a@b.c");
    TplSearchInfo info;
    info.Keyword = "k";
    // Registration is the prefix followed by the same text FormatSearchInfo produces.
    EXPECT_EQ(WatchRegisterRequest(info), "FL02" + FormatSearchInfo(info));
}

// A name is reserved when it begins with one of the names the cases mark true, with anything after
// it. A shorter piece such as the first word alone, or a reserved name preceded by other text, is
// not reserved.
TEST(WatchRequestTexts, ReservedNamesAreThoseBeginningWithTheTreesOwn) {
    struct Case {
        const char* name;
        bool reserved;
    };
    const std::vector<Case> cases = {{"전체 보기", true}, {"전체 보기2", true}, {"기타", true},
                                     {"기타 등등", true}, {"새 그룹", true},    {"새 그룹1", true},
                                     {"전체", false},     {"새", false},        {"가전", false},
                                     {"내 기타", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsReservedGroupName(K(c.name)), c.reserved) << c.name;
}

} // namespace
} // namespace pelorin::watch
