// The published list's parsing rules, the version comparison and
// IsPublishedVersionCurrent: pure functions, tables of cases.
#include "core/common/Text.h"
#include "core/update/FileList.h"
#include "core/update/VersionCheck.h"
#include "server/release/Signing.h"
#include "update/UpdateTestSupport.h"

#include <gtest/gtest.h>

namespace pelorin::update {
namespace {

// One row of the parse table: the raw line, whether ParseListLine accepts it, and the action,
// file, version and hash fields it must yield when it does.
struct LineCase {
    const char* line;
    bool parsed;
    const char* action;
    const char* file;
    const char* version;
    const char* sha;
};

TEST(UpdateList, ParsesEachLineByTheListRules) {
    // Field 2 loses its last four characters and is split at the first "_":
    // "pelorin_1.0.0.1507.icf" becomes "pelorin_1.0.0.1507", then file "pelorin" and version
    // "1.0.0.1507". "N abc" shows the cut applied blindly: three characters minus four leaves
    // nothing, so both the file and the version come out empty. Leading blanks and trailing "\r"
    // or control bytes are trimmed first. The action is kept as written, so "X" and lowercase "n"
    // still parse here.
    const LineCase cases[] = {
        {"N pelorin_1.0.0.1507.icf", true, "N", "pelorin", "1.0.0.1507", ""},
        {" \t N pelorin_1.0.icf \x01\r", true, "N", "pelorin", "1.0", ""},
        {"D old.dll_1.icf", true, "D", "old.dll", "1", ""},
        // The version may hold further "_"; an entry without one has none.
        {"N data.bin_2_beta.icf", true, "N", "data.bin", "2_beta", ""},
        {"N ncb.htm.icf", true, "N", "ncb.htm", "", ""},
        // The last four characters go whatever they are.
        {"N pelorin_1.0.zip", true, "N", "pelorin", "1.0", ""},
        {"N abc", true, "N", "", "", ""},
        // Field 3 is the hash; further fields are ignored.
        {"N a_1.icf 0a1b extra fields", true, "N", "a", "1", "0a1b"},
        // Two blanks give an empty field 2.
        {"N  pelorin_1.icf", true, "N", "", "", "pelorin_1.icf"},
        {"X pelorin_1.icf", true, "X", "pelorin", "1", ""},
        {"n pelorin_1.icf", true, "n", "pelorin", "1", ""},
        {"N", false, "", "", "", ""},
        {"   \t\r", false, "", "", "", ""},
        {"", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto entry = ParseListLine(c.line);
        // An ASSERT inside the loop ends the whole test, so a line accepted or refused wrongly
        // stops the remaining rows.
        ASSERT_EQ(entry.has_value(), c.parsed);
        if (!entry)
            continue;
        EXPECT_EQ(entry->Action, c.action);
        EXPECT_EQ(entry->FileName, c.file);
        EXPECT_EQ(entry->Version, c.version);
        EXPECT_EQ(entry->Sha256, c.sha);
        // Line keeps the whole trimmed text, which the action list later repeats word for word.
        EXPECT_EQ(entry->Line, Trim(c.line));
    }
}

// "X b_1.icf" parses but is dropped. A lone "N" fails to parse, and blank lines are skipped. Both
// "\r\n" and "\n" end a line, and a last line without a separator still counts. The three kept
// entries stay in list order.
TEST(UpdateList, KeepsOnlyNAndDLinesInOrder) {
    const auto entries = ParseFileList("N a_1.icf\r\n\r\nX b_1.icf\nD c_1.icf\r\nN\r\nN d_2.icf");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].FileName, "a");
    EXPECT_EQ(entries[1].FileName, "c");
    EXPECT_EQ(entries[2].FileName, "d");
    EXPECT_TRUE(ParseFileList("").empty());
    EXPECT_TRUE(ParseFileList("\r\n \r\n\t\n").empty());
}

// Besides empty names, dot names and either slash, the names the update run uses for its own files
// are refused. "sm", where the run stages the new program, is refused in any case, as "SM" shows.
TEST(UpdateList, RefusesNamesOutsideTheProgramFolder) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"pelorin", true},   {"ncb.htm", true}, {"Keyword.lst", true}, {"", false},
        {".", false},        {"..", false},     {"../x", false},       {"a/b", false},
        {"a\\b", false},     {"sm", false},     {"SM", false},         {"icf.tmp", false},
        {"down.tmp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
}

// A compressed name is name, "_", version and ".icf", with no "_" when the version is empty.
// IsMainProgram ignores case but must match the whole name.
TEST(UpdateList, NamesCompressedFilesAndTheMainProgram) {
    EXPECT_EQ(CompressedFileName("pelorin", "1.0"), "pelorin_1.0.icf");
    EXPECT_EQ(CompressedFileName("ncb.htm", ""), "ncb.htm.icf");
    EXPECT_TRUE(IsMainProgram("pelorin"));
    EXPECT_TRUE(IsMainProgram("PELORIN"));
    EXPECT_FALSE(IsMainProgram("pelorin.bak"));
}

TEST(UpdateList, ComparesThePublishedVersionOfTheKeywordPage) {
    const struct {
        const char* page;
        bool current;
    } cases[] = {
        {"no marker here", true},
        {"<span>Pelorin.exe_1.0.0.1506.icf</span>", true},
        {"<span>Pelorin.exe_1.0.0.1507.icf</span>", false},
        {"pelorin.exe_1.0.0.1507.icf", true}, // the marker is case-sensitive
        // A ".icf" right after the marker is skipped; with no later one the
        // page counts as current.
        {"Pelorin.exe_.icf", true},
        {"Pelorin.exe_.icf1.0.0.1506.icf", false},
        {"Pelorin.exe_1.0.0.1506", true},
        {"Pelorin.exe_1.0.0.1506.icf Pelorin.exe_9.icf", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPublishedVersionCurrent(c.page, "1.0.0.1506"), c.current) << c.page;
}

// Each test gets a fresh folder. Files beginning "v=1.0" count as version 1.0 here, as the
// expectations below bear out.
class ActionListTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    VersionReader versionOf = &test::PrefixVersion;
};

TEST_F(ActionListTest, ListsWhatDiffersFromTheProgramFolder) {
    test::WriteFile(folder.Path() / "pelorin", "v=1.0\nprogram");
    test::WriteFile(folder.Path() / "same.dat", "v=2\n");
    test::WriteFile(folder.Path() / "data.txt", "plain");
    test::WriteFile(folder.Path() / "old.txt", "x");
    const std::string dataSha = test::Sha256("plain");
    // Versions compare as text, so "1.0" against "1.0.0" is listed. A file with no version is
    // skipped when its bytes match the listed hash. A D line is listed only if its file exists. X
    // lines, and a line whose empty field 2 names no file, add nothing.
    const std::string list = "N pelorin_1.0.0.icf\r\n" // 1.0 against 1.0.0: differs
                             "N same.dat_2.icf\r\n"    // current
                             "N missing.txt_1.icf\r\n" // missing: always listed
                             "N data.txt.icf " +
                             dataSha +
                             "\r\n"               // no stamp, same bytes
                             "D old.txt.icf\r\n"  // exists: listed
                             "D gone.txt.icf\r\n" // already gone: nothing to do
                             "X other_1.icf\r\n"
                             "N  two_blanks.icf\r\n"; // empty field 2: names no file
    std::string actions;
    std::string error;
    ASSERT_TRUE(BuildActionList(list, folder.Path(), versionOf, actions, error)) << error;
    // Kept lines are joined by "\r\n" in list order, with no separator after the last.
    EXPECT_EQ(actions, "N pelorin_1.0.0.icf\r\nN missing.txt_1.icf\r\nD old.txt.icf");
}

TEST_F(ActionListTest, AListThatMatchesIsEmpty) {
    test::WriteFile(folder.Path() / "pelorin", "v=1.0\n");
    // "stale" shows that the result replaces what the string held before.
    std::string actions = "stale";
    std::string error;
    ASSERT_TRUE(BuildActionList(" \r\n\r\nN pelorin_1.0.icf\r\n", folder.Path(), versionOf, actions,
                                error));
    EXPECT_EQ(actions, "");
    // An unstamped file whose bytes differ from the listed hash is fetched.
    test::WriteFile(folder.Path() / "data.txt", "changed");
    // With a hash given, a file whose bytes differ is fetched even though it has no version, and
    // the line is kept with its hash.
    ASSERT_TRUE(BuildActionList("N data.txt.icf " + test::Sha256("plain"), folder.Path(), versionOf,
                                actions, error));
    EXPECT_EQ(actions, "N data.txt.icf " + test::Sha256("plain"));
}

TEST_F(ActionListTest, ADeletionOfANameNoFileCanHaveIsNoWork) {
    // Longer than a file name may be: no such file exists, and the check
    // must say so rather than fail.
    test::WriteFile(folder.Path() / "old.txt", "x");
    // The 300-character name is too long to be a real file name, so looking it up fails. The check
    // must count that as "absent", and it must not abort the list.
    const std::string list = "D " + std::string(300, 'a') + "_1.icf\r\nD old.txt.icf\r\n";
    std::string actions;
    std::string error;
    ASSERT_TRUE(BuildActionList(list, folder.Path(), versionOf, actions, error)) << error;
    EXPECT_EQ(actions, "D old.txt.icf");
}

TEST_F(ActionListTest, RefusesAListThatReachesOutside) {
    // One refused name fails the whole list, whether on an N or a D line, and leaves no partial
    // actions behind.
    for (const char* list : {"N .._1.icf", "D sm.icf", "N icf.tmp_1.icf"}) {
        std::string actions;
        std::string error;
        EXPECT_FALSE(BuildActionList(list, folder.Path(), versionOf, actions, error)) << list;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(actions.empty());
    }
}

// A signature from the development seed verifies only against the built-in key and only for the
// exact list. An appended line, a signature missing its first character, an empty signature,
// another 64-character seed or a key that is not hex each fail.
TEST(UpdateSignature, AcceptsOnlyTheListSignedWithTheKey) {
    const std::string list = "N pelorin_1.icf\r\n";
    const auto signature = pelorind::SignList(list, pelorind::DevelopmentSigningSeed());
    ASSERT_TRUE(signature.has_value());
    const std::string key(ReleasePublicKey());
    ASSERT_FALSE(key.empty()) << "the build carries the development key";
    EXPECT_TRUE(VerifyListSignature(list, *signature, key));
    EXPECT_FALSE(VerifyListSignature(list + "D x.icf\r\n", *signature, key));
    EXPECT_FALSE(VerifyListSignature(list, signature->substr(1), key));
    EXPECT_FALSE(VerifyListSignature(list, "", key));
    const auto other = pelorind::SignList(list, std::string(64, '7'));
    EXPECT_FALSE(VerifyListSignature(list, *other, key));
    EXPECT_FALSE(VerifyListSignature(list, *signature, "not hex"));
}

// A seed is read as the first 64 hex digits after surrounding blanks are trimmed. Any further
// characters are ignored. Fewer than 64 digits, or a non-hex digit such as 'g', yield no seed.
TEST(UpdateSignature, ReadsKeyFiles) {
    const std::string seed(64, 'a');
    EXPECT_EQ(pelorind::ReadSigningSeed(" " + seed + "\n"), seed);
    EXPECT_EQ(pelorind::ReadSigningSeed(seed + std::string(64, 'b')), seed);
    EXPECT_FALSE(pelorind::ReadSigningSeed("xyz"));
    EXPECT_FALSE(pelorind::ReadSigningSeed(std::string(63, 'a')));
    EXPECT_FALSE(pelorind::ReadSigningSeed(std::string(64, 'g')));
}

} // namespace
} // namespace pelorin::update
