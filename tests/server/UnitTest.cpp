// Pure parts of pelorind: request envelope, versions, command line, keyword
// indexing helpers, search conditions, result rows and the smart-update list.
#include "core/common/Cp949.h"
#include "server/core/CommandLine.h"
#include "server/core/Dispatcher.h"
#include "server/release/Release.h"
#include "server/search/Keywords.h"
#include "server/search/ResultRow.h"
#include "server/search/SearchConditions.h"
#include "server/store/StorageBackend.h"
#include "server/web/Pages.h"
#include "server/world/WorldGenerator.h"

#include <fstream>
#include <gtest/gtest.h>
#include <zlib.h>

namespace pelorind {
namespace {

using pelorin::K;

// The envelope is a version, two 0x04 bytes, a four-character code and then fields split on 0x01;
// the code "SN00" is cut from "SN00a", so the first field "a" follows the code directly, and the
// two adjacent 0x01 bytes yield the empty middle field.
TEST(RequestEnvelope, SplitsPrefixCodeAndFields) {
    const auto r = ParseRequest(std::string("1.0.0.1506\x04\x04SN00a\x01\x01"
                                            "c"),
                                "10.0.0.1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->version, "1.0.0.1506");
    EXPECT_EQ(r->code, "SN00");
    EXPECT_EQ(r->fields, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(r->peerAddress, "10.0.0.1");

    // Without the 0x04 pair the whole input is read as the code, so the version is empty, and a
    // code with nothing after it gives no fields at all rather than one empty field.
    const auto bare = ParseRequest("CT00", "");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->version, "");
    EXPECT_TRUE(bare->fields.empty());

    // The string literal is split only to end the hex escape before "CT"; with two characters left
    // after the separators ParseRequest returns an empty result.
    EXPECT_FALSE(ParseRequest("1.0\x04\x04"
                              "CT",
                              ""));                       // no four-character code
    EXPECT_FALSE(ParseRequest("\x93\x11\xfe\x00zz", "")); // deciphered garbage
}

TEST(Versions, CompareNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.0.0.1506", "1.0.0.1506", 0},
        {"1.0.0.999", "1.0.0.1506", -1},
        {"1.0.1", "1.0.0.1506", 1},
        {"1.0", "1.0.0.0", 0},
        {"", "1.0.0.0", -1},
        {"1.x.0", "1.0.0.0", -1},
    };
    for (const auto& c : cases) {
        const int r = CompareVersions(c.a, c.b);
        // The comparison result is folded to -1, 0 or 1, so any magnitude returned by
        // CompareVersions passes.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// With the switch Off and hour 5, Daily holds from 05:00:00 to 05:59:59 Korean time and not a
// second either side; hour -1 turns the daily window off, and a switched mode other than Off is
// returned unchanged.
TEST(Maintenance, DailyHourInKoreanTimeUnlessSwitched) {
    // The case times are seconds after this midnight, so kDay + 5 * 3600 is 05:00:00 and kDay + 6
    // * 3600 is the first second after the window.
    constexpr std::int64_t kDay = 1'780'012'800 - 9 * 3600; // a Korean midnight
    struct Case {
        Maintenance switched;
        int hour;
        std::int64_t now;
        Maintenance expected;
    } cases[] = {
        {Maintenance::Off, 5, kDay + 5 * 3600, Maintenance::Daily},
        {Maintenance::Off, 5, kDay + 5 * 3600 + 3599, Maintenance::Daily},
        {Maintenance::Off, 5, kDay + 6 * 3600, Maintenance::Off},
        {Maintenance::Off, 5, kDay + 4 * 3600 + 3599, Maintenance::Off},
        {Maintenance::Off, -1, kDay + 5 * 3600, Maintenance::Off},
        {Maintenance::Other, 5, kDay + 5 * 3600, Maintenance::Other},
    };
    for (const auto& c : cases) {
        // Printing the offset from midnight names the failing case in seconds.
        EXPECT_EQ(EffectiveMaintenance(c.switched, c.hour, c.now), c.expected) << c.now - kDay;
    }
}

TEST(CommandLineTest, ReadsOptionsAndRefusesBadValues) {
    // Port 0 is accepted here while 70000 and -1 are refused below; releaseDir is derived as
    // dataDir plus "/release" when no release option is given.
    const auto ok = ParseCommandLine({"--data", "/d", "--port", "0", "--http-port", "8081",
                                      "--feed-rate", "600", "--seed", "7", "--listings", "5000"},
                                     "", "/home/u");
    EXPECT_TRUE(ok.error.empty());
    EXPECT_EQ(ok.config.dataDir, "/d");
    EXPECT_EQ(ok.config.tcpPort, 0);
    EXPECT_EQ(ok.config.httpPort, 8081);
    EXPECT_EQ(ok.config.feedRate, 600);
    EXPECT_EQ(ok.config.seed, 7u);
    EXPECT_EQ(ok.config.releaseDir, "/d/release");

    // With no arguments the data directory is built under the home directory passed as the last
    // argument, and the default listen address is loopback only.
    const auto defaults = ParseCommandLine({}, "", "/home/u");
    EXPECT_EQ(defaults.config.dataDir, "/home/u/.local/share/pelorin/pelorind");
    EXPECT_EQ(defaults.config.tcpPort, 50147);
    EXPECT_EQ(defaults.config.httpPort, 8080);
    EXPECT_EQ(defaults.config.listenAddress, "127.0.0.1");

    // A leading word "seed" selects the Seed action, and the options after it are still read into
    // the config.
    const auto seed = ParseCommandLine({"seed", "--data", "/d", "--listings", "9"}, "", "");
    EXPECT_EQ(seed.action, CommandLine::Action::Seed);
    EXPECT_EQ(seed.config.listings, 9);
    EXPECT_EQ(seed.config.dataDir, "/d");
    // A repeated option: the last one counts, as a wrapper script adding its own expects.
    EXPECT_EQ(ParseCommandLine({"--port", "1", "--port", "2"}, "", "").config.tcpPort, 2);
    // Unlike --port, --http-port accepts -1, so the two port options keep different ranges.
    EXPECT_EQ(ParseCommandLine({"--http-port", "-1"}, "", "").config.httpPort, -1);
    for (const auto& help :
         std::vector<std::vector<std::string>>{{"-h"}, {"--port", "1", "--help"}})
        EXPECT_EQ(ParseCommandLine(help, "", "").action, CommandLine::Action::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}, "", "").action, CommandLine::Action::Version);
    // Each case must leave a non-empty error: ports out of range or negative, an option without
    // its value, a non-numeric rate, an unknown option, a negative seed, an empty data directory,
    // and database values the parser refuses.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--port", "70000"},
                                                                 {"--port", "-1"},
                                                                 {"--port"},
                                                                 {"--feed-rate", "ten"},
                                                                 {"--bogus", "1"},
                                                                 {"--seed", "-3"},
                                                                 {"--data", ""},
                                                                 {"--database", "sqlite:"},
                                                                 {"--database", "mysql://db/x"},
                                                                 {"--search-database", "x.db"}}) {
        // Printing the first and last argument identifies the failing case.
        EXPECT_FALSE(ParseCommandLine(bad, "", "").error.empty()) << bad[0] << " " << bad.back();
    }
}

TEST(StorageLocationTest, DatabaseOptionNamesTheBackend) {
    std::string error;
    // An empty --database value falls back to an SQLite file at the path given as the second
    // argument.
    const auto fallback = StorageLocation::Parse("", "/d/pelorind.db", error);
    EXPECT_EQ(fallback.backend, Backend::Sqlite);
    EXPECT_EQ(fallback.target, "/d/pelorind.db");
    // A "sqlite:" prefix is stripped and the rest is taken as the file path, replacing the
    // fallback.
    const auto file = StorageLocation::Parse("sqlite:/srv/p.db", "/d/pelorind.db", error);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(file.target, "/srv/p.db");
    const auto pg =
        StorageLocation::Parse("postgresql://pelorin:secret@db/pelorin", "/d/x.db", error);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(pg.backend, Backend::Postgres);
    EXPECT_EQ(pg.Describe(), "postgresql://pelorin:***@db/pelorin"); // for logs
    EXPECT_EQ(StorageLocation::Parse("postgres://db/p", "", error).backend, Backend::Postgres);
    // The command line keeps the --database text as given in config.database; turning it into a
    // backend is left to StorageLocation::Parse.
    const auto parsed = ParseCommandLine({"--database", "postgresql://db/p"}, "", "/home/u");
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_EQ(parsed.config.database, "postgresql://db/p");
}

TEST(Keywords, BigramDocumentPairsCharactersInsideWords) {
    // Each word of two or more characters becomes its overlapping character pairs joined by
    // spaces, so a four-character word gives three pairs and a two-letter word stays itself; a
    // one-character word yields nothing.
    EXPECT_EQ(BigramDocument("원목의자 LG"), "원목 목의 의자 LG");
    EXPECT_EQ(BigramDocument("폰"), "");
    // BigramMatch keeps only two-character words, each quoted; longer words and words made of or
    // holding punctuation are left out.
    EXPECT_EQ(BigramMatch({"의자", "아이폰", "x"}), "\"의자\"");
    EXPECT_EQ(BigramMatch({"A/", "!!", "S급"}), "\"S급\"");
    // TrigramMatch keeps only words of three or more characters.
    EXPECT_EQ(TrigramMatch({"의자", "아이폰"}), "\"아이폰\"");
    // Five characters: the first trigram and the last, quotes doubled.
    EXPECT_EQ(TrigramMatch({"ab\"cd"}), R"("ab""" AND """cd")");
    // Words are split on runs of blanks and a repeated word is kept once, in first-seen order.
    EXPECT_EQ(SplitKeywordWords("  노트북   삼성 노트북 "),
              (std::vector<std::string>{"노트북", "삼성"}));
}

TEST(Keywords, ContainsAllMatchesWholeCharactersIgnoringAsciiCase) {
    // Subject and words are compared as the bytes K produces, walked character by character.
    const std::string subject = K("LG 그램 노트북 판매");
    // Every word must occur; ASCII letters match regardless of case, so "lg" finds "LG", and part
    // of a longer word counts as a match.
    EXPECT_TRUE(SubjectContainsAll(subject, {K("lg"), K("노트")}));
    EXPECT_FALSE(SubjectContainsAll(subject, {K("노트북"), K("삼성")}));
    // "그램" is B1D7 B7A5; the bytes D7 B7 straddle two characters and must
    // not count as a character of their own.
    EXPECT_FALSE(SubjectContainsAll(subject, {std::string("\xD7\xB7")}));
    // 0x81 0x41 and 0x81 0x61 are two different characters whose second
    // bytes happen to be 'A' and 'a': no case folding inside a character.
    EXPECT_FALSE(SubjectContainsAll(std::string("x\x81\x41y"), {std::string("\x81\x61")}));
    // ASCII bytes outside a two-byte character are still folded, so the trailing 'y' matches 'Y'.
    EXPECT_TRUE(SubjectContainsAll(std::string("x\x81\x41Y"), {std::string("\x81\x41y")}));
}

// A baseline of the 22 search fields; tests overwrite single indexes, and index 11 holds the
// keyword already encoded with K.
std::vector<std::string> SearchFields() {
    // SearchKind, MemberKey, AssignedOnly, 3 reserved, Category1/2, prices,
    // PriceStated, Keyword, 5 kinds, MarketRank, SearchTerm, TheCheat, 2 reserved.
    return {"0",       "0", "0", "",  "",  "",  "1", "100", "",  "",  "0",
            K("의자"), "3", "3", "3", "3", "3", "0", "7",   "1", "0", "0"};
}

TEST(SearchConditionsTest, ParsesTheTwentyTwoFields) {
    auto fields = SearchFields();
    // By index: 8 and 9 set priceFrom and priceTo, 12 the dealing kind, 18 the search term in
    // days, and 19 set to "0" turns fraud reports off.
    fields[8] = "10000";
    fields[9] = "50000";
    fields[12] = "2";
    fields[19] = "0";
    const auto c = ParseSearchConditions(fields);
    EXPECT_EQ(c.mode, SearchConditions::Mode::Keyword);
    EXPECT_EQ(c.words, (std::vector<std::string>{K("의자")}));
    EXPECT_EQ(c.priceFrom, 10000);
    EXPECT_EQ(c.priceTo, 50000);
    EXPECT_EQ(c.dealingKind, 2);
    EXPECT_EQ(c.searchTermDays, 7);
    EXPECT_FALSE(c.includeCheat);

    fields = SearchFields();
    // The donation keyword alone switches the mode with field 0 left at "0"; the Cheat mode is
    // checked with field 0 set to "4" as well.
    fields[11] = K("기부물품");
    EXPECT_EQ(ParseSearchConditions(fields).mode, SearchConditions::Mode::Donation);
    fields[0] = "4";
    fields[11] = K("더치트");
    EXPECT_EQ(ParseSearchConditions(fields).mode, SearchConditions::Mode::Cheat);
}

// Keywords a client never sends: refused from their size before any work on
// them, or stored only as the checked, normalised text.
TEST(SearchConditionsTest, HostileKeywordsAreCheckedBeforeAnyWork) {
    std::string distinct; // 100,000 distinct words: quadratic splitting took seconds
    for (int i = 0; i < 100000; ++i) {
        distinct += std::to_string(i) + ' ';
    }
    struct Case {
        const char* what;
        std::string keyword;
        // The refusal is written in UTF-8 and passed through K before comparing, so RequestError
        // carries the encoded text.
        std::string refusal; // UTF-8, empty when accepted
        std::string normalised;
    };
    // The million-blank case collapses to two short words that would be accepted, so its refusal
    // proves the length check runs on the raw input; a NUL anywhere draws a different message than
    // the length one.
    const std::vector<Case> cases = {
        {"100,000 distinct words", distinct, "검색어는 20자 이하여야 합니다.", ""},
        {"a million blanks", K("아이폰") + std::string(1000000, ' ') + K("케이스"),
         "검색어는 20자 이하여야 합니다.", ""},
        {"a NUL inside", K("아이폰") + std::string(1, '\0') + K("케이스"),
         "검색 조건이 올바르지 않습니다.", ""},
        {"a NUL at the end", K("아이폰") + std::string(1, '\0'), "검색 조건이 올바르지 않습니다.",
         ""},
        {"blanks around and between", "  " + K("아이폰") + "    " + K("케이스") + "\t ", "",
         K("아이폰 케이스")},
        {"a repeated word", K("의자 의자 원목"), "", K("의자 원목")},
    };
    for (const auto& c : cases) {
        auto fields = SearchFields();
        fields[11] = c.keyword;
        // Accepted cases compare the normalised keyword: trimmed, single-spaced and with repeats
        // dropped.
        if (c.refusal.empty()) {
            EXPECT_EQ(ParseSearchConditions(fields).keyword, c.normalised) << c.what;
            continue;
        }
        // A refused case must throw RequestError; ADD_FAILURE marks one that returned normally.
        try {
            ParseSearchConditions(fields);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const RequestError& e) {
            EXPECT_EQ(std::string(e.what()), K(c.refusal)) << c.what;
        }
    }
    // Splitting itself is linear, whatever reaches it.
    EXPECT_EQ(SplitKeywordWords(distinct).size(), 100000u);
}

TEST(SearchConditionsTest, RefusesMissingAndMalformedFields) {
    struct Case {
        std::size_t field;
        std::string value;
    } cases[] = {
        {8, "-5"},     {9, "12,000"}, {12, "4"},
        {15, "2"},     {17, "9"},     {18, "x"},
        {11, K("의")}, {11, "   "},   {11, K("가나다라마바사아자차카타파하가나다라마바사")}};
    for (const auto& c : cases) {
        auto fields = SearchFields();
        fields[c.field] = c.value;
        EXPECT_THROW(ParseSearchConditions(fields), RequestError) << c.field << "=" << c.value;
    }
    auto shortFields = SearchFields();
    // Removing the last field leaves 21, which must be refused like any malformed field.
    shortFields.pop_back();
    EXPECT_THROW(ParseSearchConditions(shortFields), RequestError);
}

TEST(ResultRowTest, FifteenFieldsCutToTheirSizes) {
    Listing l;
    l.id = 123;
    l.marketId = 42;
    l.marketName = K("알뜰장터");
    // The subject is 60 bytes, a two-byte character and 60 bytes; cut to 100 bytes, the cut falls
    // in the second run of 'b', after the whole character.
    l.subject = std::string(60, 'a') + K("가") + std::string(60, 'b'); // 122 bytes
    l.priceText = K("0원");
    l.cheatNumber = "0101234567890"; // 13 bytes, field holds 12
    l.cheatCount = 5;
    l.regTime = 0;
    const auto f = ResultRowFields(l);
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(f[0], "123");
    EXPECT_EQ(f[1], "42");
    EXPECT_EQ(f[3].size(), 100u);
    EXPECT_EQ(f[5], K("0원"));
    // The 13-byte number keeps its first 12 bytes.
    EXPECT_EQ(f[11], "010123456789");
    EXPECT_EQ(f[13], "1970-01-01 09:00:00"); // Korean time
    // Digits are grouped by three with commas before the suffix; zero gets no separator.
    EXPECT_EQ(FormatPrice(1234567), K("1,234,567원"));
    EXPECT_EQ(FormatPrice(0), K("0원"));
}

TEST(ReleaseTest, ListsFilesAtTheirVersionsAndServesThemCompressed) {
    const auto dir = std::filesystem::temp_directory_path() / "pelorind-release-unit";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Pelorin.exe") << "program bytes";
    std::ofstream(dir / "help.chm") << "help";
    std::ofstream(dir / "bad_name.dll") << "skipped";
    // versions.txt gives a file its own version with "name version" and lists a deletion with "D
    // name"; files not named there take the default version passed to ScanRelease.
    std::ofstream(dir / "versions.txt") << "Pelorin.exe 1.0.0.1600\nD old.dll\n";
    const auto entries = ScanRelease(dir, "1.0.0.1506");
    // Each entry becomes "N" or "D", the name, an underscore, the version and ".icf", ending in
    // CRLF; a deletion's version is 0, and bad_name.dll and versions.txt itself are not listed.
    EXPECT_EQ(FormatFileList(entries), "N Pelorin.exe_1.0.0.1600.icf\r\n"
                                       "N help.chm_1.0.0.1506.icf\r\n"
                                       "D old.dll_0.icf\r\n");
    // MainProgramVersion reads the version listed for Pelorin.exe.
    EXPECT_EQ(MainProgramVersion(entries), "1.0.0.1600");
    // FindIcf accepts only a name exactly as listed, so a wrong version or a path leaving the
    // folder is not found.
    EXPECT_TRUE(FindIcf(entries, "help.chm_1.0.0.1506.icf"));
    EXPECT_FALSE(FindIcf(entries, "help.chm_1.0.0.1.icf"));
    EXPECT_FALSE(FindIcf(entries, "../versions.txt_1.icf"));

    const std::string packed = ZlibCompress("program bytes");
    // The 64-byte buffer exceeds the 13 plain bytes; uncompress sets size to the bytes written, so
    // the compressed data must be zlib format.
    std::string plain(64, '\0');
    uLongf size = plain.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    EXPECT_EQ(plain.substr(0, size), "program bytes");
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(ScanRelease(dir / "missing", "1").empty());
    std::filesystem::remove_all(dir);
}

TEST(PagesTest, RecentKeywordLinksAndVersionMarker) {
    const std::string page = RecentKeywordPage({K("아이폰 13"), "a&b"}, "1.0.0.1600");
    EXPECT_NE(page.find("href=\"LINK://" + K("아이폰") + "%2013/\""), std::string::npos);
    EXPECT_NE(page.find("LINK://a&amp;b/"), std::string::npos);
    EXPECT_NE(page.find("Pelorin.exe_1.0.0.1600.icf"), std::string::npos);
    EXPECT_EQ(RecentKeywordPage({}, std::nullopt).find("Pelorin.exe_"), std::string::npos);

    const std::string notices =
        FormatNotices({{"/notice/1", K("공지")}, {"http://x/y", "t"}}, "http://h:1");
    EXPECT_EQ(notices, "http://h:1/notice/1 " + K("공지") + "\r\nhttp://x/y t\r\n");
    // Any change to the notice text must change the index.
    EXPECT_NE(NoticeIndex(notices), NoticeIndex(notices + "x"));
}

} // namespace
} // namespace pelorind
