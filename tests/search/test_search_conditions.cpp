// Keyword rules, the condition record made from the controls, the summary
// lines, the detail settings and the keyword history.

#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/search/Keyword.h"
#include "core/search/SearchConditions.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace pelorin::search {
namespace {

// Turns code page 949 text from the search code into UTF-8 so it can be compared with the literals
// here.
std::string U(std::string_view cp949) {
    return Cp949ToUtf8(cp949);
}

// NormaliseKeyword trims, collapses runs of blanks to one and keeps only the first of repeated
// words. The repeat test is case-sensitive, so a and A both stay.
TEST(NormaliseKeyword, CollapsesBlanksAndDropsRepeatedWords) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c :
         {Case{"  노트북   노트북 삼성  노트북 ", "노트북 삼성"}, Case{"a A a", "a A"},
          Case{"x", "x"}, Case{"   ", ""}, Case{"아이폰 13  미니", "아이폰 13 미니"}}) {
        EXPECT_EQ(U(NormaliseKeyword(K(c.in))), c.out) << c.in;
    }
}

// FindBadKeywordChar gives the 1-based UTF-16 position of the first lone jamo, or 0 when there is
// none. In "ab ㅎ" the jamo is the fourth unit, after a, b and the blank.
TEST(FindBadKeywordChar, ReportsTheFirstLoneJamoByUtf16Position) {
    struct Case {
        const char* keyword;
        std::size_t position;
    };
    for (const Case& c : {Case{"ㄱㄴ가방", 1}, Case{"가방ㅏ", 3}, Case{"ab ㅎ", 4}, Case{"가방", 0},
                          Case{"ㆎ", 1}, Case{"", 0}}) {
        EXPECT_EQ(FindBadKeywordChar(K(c.keyword)), c.position) << c.keyword;
    }
}

// The checks run in the order empty, bad character, reserved, too short, too long, and the first
// hit decides. Lengths are counted on the normalised text, so "a  a" is too short while two copies
// of a 20-character word pass. The reserved word is caught with or without its inner blank. A
// refusal hands back the trimmed box text and a pass hands back the normalised keyword; only a
// refusal asks for focus on the box.
TEST(CheckKeyword, ValidationStepsInOrder) {
    struct Case {
        const char* box;
        KeywordProblem problem;
        const char* message;
        const char* keyword;
    };
    const Case cases[] = {
        {"   ", KeywordProblem::Empty, "검색어를 입력하세요.", ""},
        {"ㄱㄴ노트북", KeywordProblem::BadChar, "검색어에 올바르지 않은 문자가 있습니다.",
         "ㄱㄴ노트북"},
        {" 새 검색 ", KeywordProblem::Reserved, "사용하실 수 없는 검색어입니다.", "새 검색"},
        {"새검색", KeywordProblem::Reserved, "사용하실 수 없는 검색어입니다.", "새검색"},
        {"폰", KeywordProblem::TooShort, "검색어는 두글자 이상이어야 합니다.", "폰"},
        // Two words that normalise to one character.
        {"a  a", KeywordProblem::TooShort, "검색어는 두글자 이상이어야 합니다.", "a  a"},
        {"가나다라마바사아자차카타파하가나다라마바사", KeywordProblem::TooLong,
         "검색어는 20자 이하여야 합니다.", "가나다라마바사아자차카타파하가나다라마바사"},
        {"가나다라마바사아자차카타파하가나다라마바", KeywordProblem::None, "",
         "가나다라마바사아자차카타파하가나다라마바"},
        // 20 characters once the repeated word is gone.
        {"가나다라마바사아자차카타파하가나다라마 가나다라마바사아자차카타파하가나다라마",
         KeywordProblem::None, "", "가나다라마바사아자차카타파하가나다라마"},
        {" 노트북  삼성 노트북 ", KeywordProblem::None, "", "노트북 삼성"},
    };
    for (const Case& c : cases) {
        const KeywordCheck k = CheckKeyword(K(c.box), false);
        EXPECT_EQ(k.problem, c.problem) << c.box;
        EXPECT_EQ(U(k.message), c.message) << c.box;
        EXPECT_EQ(U(k.keyword), c.keyword) << c.box;
        EXPECT_EQ(k.result, c.problem == KeywordProblem::None ? KeywordResult::Search
                                                              : KeywordResult::Refused);
        EXPECT_EQ(k.focusKeyword, c.problem != KeywordProblem::None) << c.box;
    }
    // badCharPosition carries the same position that FindBadKeywordChar reports.
    EXPECT_EQ(CheckKeyword(K("ㄱㄴ노트북"), false).badCharPosition, 1u);
}

// The donation and fraud-report keywords are only trimmed, get search kinds 3 and 4, and force the
// fraud-report condition on; any other keyword gets kind 0.
TEST(CheckKeyword, SpecialKeywordsSkipNormalisingAndForceTheCheat) {
    const KeywordCheck donation = CheckKeyword(K(" 기부물품 "), false);
    EXPECT_EQ(donation.result, KeywordResult::Search);
    EXPECT_EQ(donation.searchKind, 3);
    EXPECT_TRUE(donation.forceTheCheat);
    EXPECT_EQ(donation.keyword, K("기부물품"));
    const KeywordCheck cheat = CheckKeyword(K("더치트"), false);
    EXPECT_EQ(cheat.searchKind, 4);
    EXPECT_TRUE(cheat.forceTheCheat);
    const KeywordCheck normal = CheckKeyword(K("노트북"), false);
    EXPECT_EQ(normal.searchKind, 0);
    EXPECT_FALSE(normal.forceTheCheat);
    // The fraud-report search type only looks the text up, after the
    // empty and bad-character checks.
    const KeywordCheck lookup = CheckKeyword(K(" 01012345678 "), true);
    EXPECT_EQ(lookup.result, KeywordResult::CheatLookup);
    EXPECT_EQ(lookup.keyword, "01012345678");
    EXPECT_EQ(CheckKeyword(K("x"), true).result, KeywordResult::CheatLookup);
    EXPECT_EQ(CheckKeyword(K("ㅋ"), true).result, KeywordResult::Refused);
}

// Sets up the controls as the window would hold them: prices with thousands separators, names and
// keyword with outer blanks, and one index per detail combo.
SearchControls SampleControls() {
    SearchControls c;
    c.memberId = "42";
    c.assignedMarket = true;
    c.category1Id = "10";
    c.category1Name = K("디지털");
    c.category2Id = "11";
    c.category2Name = K(" 휴대폰 ");
    c.priceFrom = "1,000";
    c.priceTo = "2,500,000";
    c.priceStated = true;
    c.keyword = K(" 아이폰 ");
    c.detailIndex = {1, 2, 1, 2, 1, 3, 3, 0};
    return c;
}

TEST(CollectSearchInfo, TakesValuesOfTheSelectedItems) {
    pelorin::cli::ScopedMemorySettings settings;
    // CollectSearchInfo strips the separators and outer blanks, turns each combo index into the
    // value sent to the server, and saves the indexes in the settings, which the scoped in-memory
    // store holds here.
    const TplSearchInfo i = CollectSearchInfo(SampleControls(), 0);
    EXPECT_EQ(i.SearchKind, "0");
    EXPECT_EQ(i.MemberKey, "42");
    EXPECT_EQ(i.AssignedOnly, "1");
    EXPECT_EQ(i.Category2Name, K("휴대폰"));
    EXPECT_EQ(i.PriceFrom, "1000");
    EXPECT_EQ(i.PriceTo, "2500000");
    EXPECT_EQ(i.PriceStated, "1");
    EXPECT_EQ(i.Keyword, K("아이폰"));
    // Indexes 1,2,1,2,1,3,3,0 of DK, SK, IK, LG, SD, MR, ST, CT.
    EXPECT_EQ(i.DealingKind, "1");
    EXPECT_EQ(i.SellerKind, "2");
    EXPECT_EQ(i.ItemKind, "1");
    EXPECT_EQ(i.LoginKind, "1");
    // An index is a position in its combo, not the value. SafeDealingKind index 1 gives 0,
    // LoginKind index 2 gives 1 and SearchTerm index 3 gives 30, as the detail-line cases below
    // show in the other direction.
    EXPECT_EQ(i.SafeDealingKind, "0");
    EXPECT_EQ(i.MarketRank, "3");
    EXPECT_EQ(i.SearchTerm, "30");
    EXPECT_EQ(i.TheCheat, "0");
    // Fields the controls do not fill are sent as 0 or left empty.
    EXPECT_EQ(i.Reserved23, "0");
    EXPECT_EQ(i.Reserved25, "0");
    EXPECT_TRUE(i.Reserved4.empty() && i.Reserved2.empty() && i.Reserved24.empty());
    // ...and the indexes were saved for the next start.
    EXPECT_EQ(ReadSettingInteger("SearchTerm", -1), 3);
    EXPECT_EQ(LoadDetailConditions(), SampleControls().detailIndex);
}

// Missing settings give the defaults, and a stored index outside its combo's range falls back to
// the default one field at a time. Here TheCheat 2 and DealingKind -1 are ignored, while
// MarketRank 3 is kept.
TEST(DetailConditions, MissingOrOutOfRangeSettingsGiveTheDefaults) {
    pelorin::cli::ScopedMemorySettings settings;
    const DetailIndexes defaults = {0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(LoadDetailConditions(), defaults);
    WriteSettingInteger("TheCheat", 2);
    WriteSettingInteger("DealingKind", -1);
    WriteSettingInteger("MarketRank", 3);
    DetailIndexes expected = defaults;
    expected[DC_RANK] = 3;
    EXPECT_EQ(LoadDetailConditions(), expected);
}

// Builds search info with 3 in every kind field, no rank, no prices and a keyword holding an
// ampersand; the detail line shows none of those kind values.
TplSearchInfo AllKindsInfo() {
    TplSearchInfo i;
    i.Keyword = K("a&b");
    i.AssignedOnly = "0";
    i.Category1Name = K("전체");
    i.Category2Name = K("전체");
    i.PriceFrom = "0";
    i.PriceTo = "0";
    i.PriceStated = "0";
    i.DealingKind = i.SellerKind = i.ItemKind = i.LoginKind = i.SafeDealingKind = "3";
    i.MarketRank = "0";
    i.SearchTerm = "7";
    i.TheCheat = "1";
    return i;
}

// Ampersands are doubled in the label and the lines so that a label shows them as written. With
// every kind at 3, rank 0 and prices 0, only the term and the fraud-report part remain, and the
// last index is -1 in every view here.
TEST(ShowSearchConditions, AllKindsGiveOnlyTermAndFraudReports) {
    const SearchConditionsView v = ShowSearchConditions(AllKindsInfo(), true);
    ASSERT_TRUE(v.complete);
    EXPECT_EQ(U(v.keywordLabel), "a&&b");
    EXPECT_EQ(U(v.basicLine), "전체/전체 | 0원 ~ 0원");
    EXPECT_EQ(U(v.detailLine), "7일 이내 | 더치트  포함");
    EXPECT_EQ(U(v.summary),
              "기본 조건 : 전체/전체 | 0원 ~ 0원\r\n상세 조건 : 7일 이내 | 더치트  포함");
    EXPECT_EQ(v.detailIndex, (DetailIndexes{0, 0, 0, 0, 0, 0, 1, -1}));
}

// Each row sets the eight detail values and expects the line and the combo indexes read back from
// them. A value that needs no text, such as 3 for a kind, is left out of the line and its index is
// 0. In the last row, rank 5 and an empty term add no text, yet their indexes come back as 5 and
// 3.
TEST(ShowSearchConditions, DetailLineForEachValue) {
    struct Case {
        const char* dk;
        const char* sk;
        const char* ik;
        const char* lg;
        const char* sd;
        const char* mr;
        const char* st;
        const char* ct;
        const char* line;
        DetailIndexes indexes;
    };
    const Case cases[] = {
        {"1",
         "1",
         "1",
         "0",
         "0",
         "1",
         "3",
         "0",
         "직거래 | 개인 | 중고 | 로그인 불필요 | 안전거래 미지원 | 상위 15% | 3일 이내 | 더치트  "
         "제외",
         {1, 1, 1, 1, 1, 1, 0, -1}},
        {"2",
         "2",
         "2",
         "1",
         "1",
         "2",
         "14",
         "1",
         "택배 | 업체 | 전시/반품/리퍼 | 로그인 필요 | 안전거래 지원 | 상위 30% | 14일 이내 | "
         "더치트  포함",
         {2, 2, 2, 2, 2, 2, 2, -1}},
        {"3",
         "1",
         "3",
         "3",
         "3",
         "3",
         "30",
         "1",
         "개인 | 상위 50% | 30일 이내 | 더치트  포함",
         {0, 1, 0, 0, 0, 3, 3, -1}},
        {"3", "3", "3", "3", "3", "5", "", "0", "더치트  제외", {0, 0, 0, 0, 0, 5, 3, -1}},
    };
    for (const Case& c : cases) {
        TplSearchInfo i = AllKindsInfo();
        i.DealingKind = c.dk;
        i.SellerKind = c.sk;
        i.ItemKind = c.ik;
        i.LoginKind = c.lg;
        i.SafeDealingKind = c.sd;
        i.MarketRank = c.mr;
        i.SearchTerm = c.st;
        i.TheCheat = c.ct;
        const SearchConditionsView v = ShowSearchConditions(i, false);
        EXPECT_EQ(U(v.detailLine), c.line);
        EXPECT_EQ(v.detailIndex, c.indexes) << c.line;
    }
}

// The assigned-market search, the price-stated mark and the prices with thousands separators join
// the category pair in the basic line.
TEST(ShowSearchConditions, BasicLineParts) {
    TplSearchInfo i = AllKindsInfo();
    i.AssignedOnly = "1";
    i.PriceStated = "1";
    i.Category1Name = K("R&D");
    i.PriceFrom = "1000";
    i.PriceTo = "1234567";
    SearchConditionsView v = ShowSearchConditions(i, false);
    EXPECT_EQ(U(v.basicLine), "장터 지정검색 | R&&D/전체 | 가격명시 | 1,000원 ~ 1,234,567원");
    EXPECT_FALSE(v.assignedMarket); // only ticked for a logged-in member
    EXPECT_TRUE(ShowSearchConditions(i, true).assignedMarket);
}

// An empty or non-numeric value stops the view at that field. A bad price leaves only the keyword
// label and an incomplete view, a bad kind keeps the prices but no detail line, and neither has a
// summary.
TEST(ShowSearchConditions, StopsAtTheFirstValueThatIsNotANumber) {
    TplSearchInfo i = AllKindsInfo();
    i.PriceTo = "";
    SearchConditionsView v = ShowSearchConditions(i, false);
    EXPECT_FALSE(v.complete);
    EXPECT_FALSE(v.pricesShown);
    EXPECT_EQ(U(v.keywordLabel), "a&&b");
    EXPECT_TRUE(v.basicLine.empty() && v.detailLine.empty() && v.summary.empty());

    i = AllKindsInfo();
    i.SellerKind = "x";
    v = ShowSearchConditions(i, false);
    EXPECT_TRUE(v.pricesShown);
    EXPECT_FALSE(v.detailShown);
    EXPECT_TRUE(v.summary.empty());
}

class KeywordHistoryTest : public ::testing::Test {
protected:
    // Each test gets a folder named after the random seed and its own name, so tests and parallel
    // runs do not share a history file; TearDown removes it.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("pelorin-kw-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        path = (dir / "Keyword.lst").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Reads the saved file in binary mode so the CR LF pairs are compared exactly as written.
    std::string FileBytes() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::string path;
};

// Add puts a keyword first and keeps at most 30, dropping the oldest. Adding K5 replaces k5
// regardless of case, so the count stays 30, and Add returns the stored form, K5.
TEST_F(KeywordHistoryTest, MostRecentFirstCaseInsensitiveReplaceAtMostThirty) {
    KeywordHistory h;
    for (int i = 1; i <= 31; ++i)
        h.Add("k" + std::to_string(i), "k" + std::to_string(i));
    ASSERT_EQ(h.Entries().size(), 30u);
    EXPECT_EQ(h.Entries().front(), "k31");
    EXPECT_EQ(h.Entries().back(), "k2"); // k1, the oldest, is gone
    EXPECT_EQ(h.Add("K5", " K5 "), "K5");
    EXPECT_EQ(h.Entries().size(), 30u);
    EXPECT_EQ(std::count(h.Entries().begin(), h.Entries().end(), "k5"), 0);
}

TEST_F(KeywordHistoryTest, FileIsCodePage949WithCrLf) {
    KeywordHistory h;
    h.Add(K("노트북"), K("노트북"));
    h.Add("ipad", "ipad");
    ASSERT_TRUE(h.Save(path));
    // The newest entry is written first, and each line ends with CR LF.
    EXPECT_EQ(FileBytes(), "ipad\r\n" + K("노트북") + "\r\n");
    KeywordHistory loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.Entries(), h.Entries());
}

// Load accepts LF, CR and CR LF line ends and skips the empty line between two CRs, so a, b and c
// come first. Of the 43 lines, only the first 30 are kept, and a missing file loads as an empty
// history without failing.
TEST_F(KeywordHistoryTest, LoadToleratesBareLineEndsAndKeepsThirty) {
    {
        std::ofstream out(path, std::ios::binary);
        out << "a\nb\r\rc\r\n";
        for (int i = 0; i < 40; ++i)
            out << "x" << i << "\r\n";
    }
    KeywordHistory h;
    ASSERT_TRUE(h.Load(path));
    ASSERT_EQ(h.Entries().size(), 30u);
    EXPECT_EQ(h.Entries()[0], "a");
    EXPECT_EQ(h.Entries()[1], "b");
    EXPECT_EQ(h.Entries()[2], "c");
    KeywordHistory missing;
    EXPECT_TRUE(missing.Load((dir / "none.lst").string()));
    EXPECT_TRUE(missing.Entries().empty());
}

} // namespace
} // namespace pelorin::search
