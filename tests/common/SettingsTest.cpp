/*
 * Checks a settings store addressed by registry-style key paths and value names, kept in an SQLite
 * file under the config folder with tables settings_key and settings_value. The fixture gives each
 * test a fresh temporary folder through PELORIN_CONFIG_DIR and puts the default file backend back
 * in place. Query then reads the file directly, read-only, to see what a call really stored. The
 * tests cover typed round trips, reads of the wrong type, deletes, key path and case rules,
 * damaged or unreachable files, writers in several processes and threads, a replaceable backend
 * and the table of known settings with their defaults.
 */
#include "core/common/Settings.h"

#include "core/common/SettingsTable.h"
#include "core/common/SqliteSettings.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pelorin;
using namespace std::string_literals;

// "P3_17": built with append, which also keeps GCC 12's -Wrestrict quiet.
std::string Name(const char* prefix, int a, int b) {
    std::string n(prefix);
    n.append(std::to_string(a));
    n.append("_");
    n.append(std::to_string(b));
    return n;
}

// Every test gets its own empty config folder through PELORIN_CONFIG_DIR.
class SettingsTest : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX and creates the folder, or returns null and the test stops. The
    // environment variable then points the default database file at it. Passing nullptr to
    // SetSettingsBackend puts the file backend in place, so a test starts on it whatever an
    // earlier test installed.
    void SetUp() override {
        char tmpl[] = "/tmp/pelorin-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("PELORIN_CONFIG_DIR", dir_.c_str(), 1);
        SetSettingsBackend(nullptr);
    }
    // The error_code overload keeps a failed removal from throwing during teardown.
    void TearDown() override {
        unsetenv("PELORIN_CONFIG_DIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path DbFile() const { return dir_ / "settings.sqlite3"; }

    // Rows straight from the file, columns joined by "|".
    std::vector<std::string> Query(const std::string& sql) const {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        // Read-only, so inspecting the file never creates or changes it. If the open fails, no
        // rows come back. sqlite3_close runs either way, and it also accepts a null handle.
        if (sqlite3_open_v2(DbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, sql.c_str(),
                [](void* out, int n, char** values, char**) {
                    std::string row;
                    for (int i = 0; i < n; ++i) {
                        if (i > 0)
                            row.append("|");
                        row.append(values[i] ? values[i] : "NULL");
                    }
                    static_cast<std::vector<std::string>*>(out)->push_back(row);
                    return 0;
                },
                &rows, nullptr);
        }
        sqlite3_close(db);
        return rows;
    }

    fs::path dir_;
};

// The file is looked up in PELORIN_CONFIG_DIR first, then XDG_CONFIG_HOME/pelorin, then
// HOME/.config/pelorin. The HOME case is checked only when HOME is set.
TEST_F(SettingsTest, StoreLivesUnderTheConfigFolder) {
    EXPECT_EQ(SqliteSettingsBackend::DefaultDatabaseFile(), DbFile());
    unsetenv("PELORIN_CONFIG_DIR");
    setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    EXPECT_EQ(SqliteSettingsBackend::DefaultDatabaseFile(),
              fs::path("/x/cfg/pelorin/settings.sqlite3"));
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home) {
        EXPECT_EQ(SqliteSettingsBackend::DefaultDatabaseFile(),
                  fs::path(home) / ".config/pelorin/settings.sqlite3");
    }
    // Put back so the rest of the run uses the fixture's folder again.
    setenv("PELORIN_CONFIG_DIR", dir_.c_str(), 1);
}

// A read of a missing value returns the caller's default and writes no value. It still creates the
// row for the settings key, Software\Pelorin.
TEST_F(SettingsTest, ReadOfAbsentValueGivesDefaultAndLeavesEmptyKey) {
    EXPECT_EQ(ReadSettingInteger("ServerPort", 50147), 50147);
    EXPECT_EQ(ReadSettingString("LoginEmail", "none"), "none");
    EXPECT_EQ(ReadSettingBinary("LoginPassword"), "");
    EXPECT_EQ(Query("SELECT path FROM settings_key"),
              std::vector<std::string>{"Software\\Pelorin"});
    EXPECT_TRUE(Query("SELECT * FROM settings_value").empty());
}

// Integers span the full 32-bit range, strings keep their bytes as written (here code page 949
// text), and binary values keep bytes of 0x80 and above.
TEST_F(SettingsTest, TypedRoundTrips) {
    WriteSettingInteger("PopupDelay", 12);
    WriteSettingInteger("Min", INT32_MIN);
    WriteSettingInteger("Max", INT32_MAX);
    WriteSettingString("LoginEmail", "a@b.c");
    WriteSettingString("Korean", "\xB0\xA1\xB3\xAA"); // code page 949 bytes
    WriteSettingBinary("LoginPassword", "\x01\xFF\x80xyz"s);
    EXPECT_EQ(ReadSettingInteger("PopupDelay", 7), 12);
    EXPECT_EQ(ReadSettingInteger("Min", 0), INT32_MIN);
    EXPECT_EQ(ReadSettingInteger("Max", 0), INT32_MAX);
    EXPECT_EQ(ReadSettingString("LoginEmail", ""), "a@b.c");
    EXPECT_EQ(ReadSettingString("Korean", ""), "\xB0\xA1\xB3\xAA");
    EXPECT_EQ(ReadSettingBinary("LoginPassword"), "\x01\xFF\x80xyz"s);
    // A second write to the same name replaces the value rather than adding one.
    WriteSettingInteger("PopupDelay", 3); // overwrite
    EXPECT_EQ(ReadSettingInteger("PopupDelay", 7), 3);
}

// Each stored value keeps its type, and a reader of another type gets its default rather than a
// conversion: "123" is not read as the integer 123.
TEST_F(SettingsTest, ValueOfAnotherTypeReadsAsDefault) {
    WriteSettingString("S", "123");
    WriteSettingInteger("I", 5);
    WriteSettingBinary("B", "77");
    EXPECT_EQ(ReadSettingInteger("S", -1), -1);  // string read as integer
    EXPECT_EQ(ReadSettingBinary("S"), "");       // string read as binary
    EXPECT_EQ(ReadSettingString("I", "d"), "d"); // integer read as string
    EXPECT_EQ(ReadSettingBinary("I"), "");       // integer read as binary
    EXPECT_EQ(ReadSettingString("B", "d"), "d"); // binary read as string
    EXPECT_EQ(ReadSettingInteger("B", -1), -1);  // binary read as integer
    // The foreign value stays until it is overwritten.
    EXPECT_EQ(ReadSettingString("S", ""), "123");
    // Writing with a new type replaces the value and its type, so the string reader now gets its
    // default.
    WriteSettingInteger("S", 9);
    EXPECT_EQ(ReadSettingInteger("S", -1), 9);
    EXPECT_EQ(ReadSettingString("S", "gone"), "gone");
}

// Binary reads stop at the first zero byte: "ab\0cd" reads as "ab", and a value starting with zero
// reads as empty.
TEST_F(SettingsTest, BinaryReadEndsAtFirstZeroByte) {
    WriteSettingBinary("B", "ab\0cd"s);
    EXPECT_EQ(ReadSettingBinary("B"), "ab");
    WriteSettingBinary("Z", "\0abc"s);
    EXPECT_EQ(ReadSettingBinary("Z"), "");
    EXPECT_EQ(ReadSettingBinary("Missing"), "");
}

// An empty binary value still gets a row, with a blob of length 0 rather than NULL. Its type still
// counts, so reading it as a string gives the default.
TEST_F(SettingsTest, EmptyBinaryIsStoredAsEmptyBinary) {
    WriteSettingBinary("LoginPassword", "");
    EXPECT_EQ(Query("SELECT name, type, length(data), typeof(data) FROM settings_value"),
              std::vector<std::string>{"LoginPassword|3|0|blob"});
    EXPECT_EQ(ReadSettingBinary("LoginPassword"), "");
    EXPECT_EQ(ReadSettingString("LoginPassword", "d"), "d");
}

// Strings are cut at the first zero byte too. An empty string that was written reads as "", not as
// the default.
TEST_F(SettingsTest, StringEndsAtFirstZeroByte) {
    WriteSettingString("S", "ab\0cd"s);
    EXPECT_EQ(ReadSettingString("S", ""), "ab");
    WriteSettingString("E", "");
    EXPECT_EQ(ReadSettingString("E", "default"), ""); // present but empty
}

// Deleting a missing value, key or registry value must neither fail nor create anything that a
// later read would see.
TEST_F(SettingsTest, DeletesOfAbsentThingsDoNothing) {
    DeleteSetting("Nothing");
    DeleteSettingsKey();
    DeleteRegistryValue("Software\\Nowhere", "x");
    EXPECT_EQ(ReadSettingInteger("Nothing", 4), 4);
}

TEST_F(SettingsTest, DeleteSettingRemovesOneValue) {
    WriteSettingInteger("ServerPort", 80);
    WriteSettingInteger("AutoRun", 1);
    DeleteSetting("ServerPort");
    EXPECT_EQ(ReadSettingInteger("ServerPort", 50147), 50147);
    EXPECT_EQ(ReadSettingInteger("AutoRun", 0), 1);
}

// DeleteSettingsKey removes the settings key with its subkeys, such as Sub. It leaves
// PelorinOther, whose path only starts with the same letters, and the run key under another path.
TEST_F(SettingsTest, DeleteSettingsKeyRemovesEverythingInItOnly) {
    WriteSettingInteger("A", 1);
    WriteSettingString("B", "b");
    WriteRegistryString("\\Software\\Pelorin\\Sub", "C", "c");
    WriteRegistryString("\\Software\\PelorinOther", "D", "d");
    WriteRegistryString(settings::kRunKey, settings::kRunValue, "/opt/pelorin");
    DeleteSettingsKey();
    EXPECT_EQ(ReadSettingInteger("A", 0), 0);
    EXPECT_EQ(ReadSettingString("B", ""), "");
    EXPECT_EQ(ReadRegistryString("Software\\Pelorin\\Sub", "C", ""), "");
    EXPECT_EQ(ReadRegistryString("Software\\PelorinOther", "D", ""), "d");
    EXPECT_EQ(ReadRegistryString(settings::kRunKey, settings::kRunValue, ""), "/opt/pelorin");
}

// Leading and trailing backslashes are ignored, so "\Software\…", "Software\…" and "…\Run\" name
// one key. Software\Pelorin is the key the plain setting calls use.
TEST_F(SettingsTest, KeyPathsWithAndWithoutLeadingBackslashAreTheSameKey) {
    WriteRegistryString("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Pelorin", "x");
    EXPECT_EQ(
        ReadRegistryString("Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Pelorin", ""),
        "x");
    WriteRegistryString("Software\\Pelorin", "LoginEmail", "k@l.m");
    EXPECT_EQ(ReadSettingString("LoginEmail", ""), "k@l.m");
    DeleteRegistryValue("Software\\Microsoft\\Windows\\CurrentVersion\\Run\\", "Pelorin");
    EXPECT_EQ(ReadRegistryString("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Pelorin",
                                 "gone"),
              "gone");
}

// Both value names and key paths match regardless of ASCII case, so \SOFTWARE\pelorin is the
// settings key.
TEST_F(SettingsTest, NamesAndKeysIgnoreAsciiCase) {
    WriteSettingInteger("ServerPort", 80);
    EXPECT_EQ(ReadSettingInteger("serverport", 0), 80);
    EXPECT_EQ(ReadRegistryString("\\SOFTWARE\\pelorin", "x", "d"), "d");
    WriteRegistryString("\\SOFTWARE\\pelorin", "X", "v");
    EXPECT_EQ(ReadSettingString("x", ""), "v");
}

// Reading a missing value through ReadRegistryString also creates its key row, as ReadSetting*
// does for the settings key.
TEST_F(SettingsTest, ReadRegistryStringCreatesTheKey) {
    EXPECT_EQ(ReadRegistryString(settings::kShellFoldersKey, settings::kShellFolderDesktop, ""),
              "");
    const auto keys = Query("SELECT path FROM settings_key ORDER BY path");
    EXPECT_NE(std::find(keys.begin(), keys.end(),
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
              keys.end());
}

TEST_F(SettingsTest, GarbageFileReadsAsDefaultsAndAWriteStartsAFreshStore) {
    {
        std::ofstream f(DbFile(), std::ios::binary);
        for (int i = 0; i < 4096; ++i)
            f.put(static_cast<char>((i * 7919) & 0xFF));
    }
    EXPECT_EQ(ReadSettingInteger("ServerPort", 50147), 50147);
    EXPECT_EQ(ReadSettingString("LoginEmail", "d"), "d");
    EXPECT_EQ(ReadSettingBinary("LoginPassword"), "");
    DeleteSetting("ServerPort");
    WriteSettingInteger("ServerPort", 80);
    EXPECT_EQ(ReadSettingInteger("ServerPort", 50147), 80);
    EXPECT_TRUE(fs::exists(dir_ / "settings.sqlite3.corrupt"));
}

// Half the file is cut away and the write-ahead log and shared-memory files are removed, so only
// the damaged main file is left. Either the stored 5 or the default 7 is accepted; the read must
// only return one of them.
TEST_F(SettingsTest, TruncatedDatabaseReadsAsDefaults) {
    WriteSettingInteger("A", 5);
    const auto size = fs::file_size(DbFile());
    fs::resize_file(DbFile(), size / 2);
    fs::remove(dir_ / "settings.sqlite3-wal");
    fs::remove(dir_ / "settings.sqlite3-shm");
    const auto v = ReadSettingInteger("A", 7); // 5 or 7, never a crash
    EXPECT_TRUE(v == 5 || v == 7);
}

// With the config folder being a plain file, reads give defaults, writes are lost without error,
// and a later read still sees the default.
TEST_F(SettingsTest, UnreachableStoreReadsAsDefaults) {
    // The config "folder" is a plain file: nothing can be opened or created.
    const fs::path blocker = dir_ / "blocker";
    std::ofstream(blocker) << "x";
    setenv("PELORIN_CONFIG_DIR", blocker.c_str(), 1);
    EXPECT_EQ(ReadSettingInteger("ServerPort", 50147), 50147);
    WriteSettingInteger("ServerPort", 80);
    EXPECT_EQ(ReadSettingInteger("ServerPort", 50147), 50147);
    DeleteSettingsKey();
}

// Two forked children each write 150 distinct integers and overwrite one shared string. The parent
// then expects all 300 values, one of the two shared strings and a file that passes
// integrity_check.
TEST_F(SettingsTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kPerProcess = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            for (int i = 0; i < kPerProcess; ++i) {
                WriteSettingInteger(Name("P", c, i), i);
                WriteSettingString("Shared", c == 0 ? "from 0" : "from 1");
            }
            // _exit ends the child without running exit handlers or the test framework's teardown
            // a second time.
            _exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kPerProcess; ++i)
            ASSERT_EQ(ReadSettingInteger(Name("P", c, i), -1), i) << c << " " << i;
    const std::string shared = ReadSettingString("Shared", "");
    EXPECT_TRUE(shared == "from 0" || shared == "from 1");
    EXPECT_EQ(Query("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// Four threads interleave 60 writes each with reads. Every value must be present afterwards, and
// the file must be left in WAL journal mode.
TEST_F(SettingsTest, ThreadsEachWithTheirOwnConnectionLoseNothing) {
    constexpr int kThreads = 4, kPerThread = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                WriteSettingInteger(Name("T", t, i), t * 1000 + i);
                (void)ReadSettingInteger("PopupDelay", 7);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(ReadSettingInteger(Name("T", t, i), -1), t * 1000 + i);
    EXPECT_EQ(Query("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

// An in-memory backend installed in place of the file store.
class MemoryBackend : public SettingsBackend {
public:
    // Answers only an integer read of "Fixed", as the text "42", and reports every other read as
    // not found. It counts reads and writes so the test can see calls reach it.
    bool Read(std::string_view, std::string_view name, Type type, std::string& value) override {
        ++reads;
        if (name == "Fixed" && type == Type::Integer) {
            value = "42";
            return true;
        }
        return false;
    }
    void Write(std::string_view, std::string_view, Type, std::string_view) override { ++writes; }
    void Delete(std::string_view, std::string_view) override {}
    void DeleteKey(std::string_view) override {}
    void EnsureKey(std::string_view) override {}
    int reads = 0, writes = 0;
};

// While installed, the replacement backend serves the calls and CurrentSettingsBackend returns it.
// After nullptr restores the file store, "Fixed" is absent there and reads as the default 1.
TEST_F(SettingsTest, BackendCanBeReplaced) {
    auto mem = std::make_shared<MemoryBackend>();
    SetSettingsBackend(mem);
    EXPECT_EQ(ReadSettingInteger("Fixed", 1), 42);
    WriteSettingInteger("X", 1);
    EXPECT_EQ(mem->reads, 1);
    EXPECT_EQ(mem->writes, 1);
    EXPECT_EQ(&CurrentSettingsBackend(), mem.get());
    SetSettingsBackend(nullptr);
    EXPECT_EQ(ReadSettingInteger("Fixed", 1), 1);
    EXPECT_FALSE(fs::exists(dir_ / "nothing"));
}

// Every entry in kAllSettings must have a unique name and must read as its own default on an empty
// store, and the table holds 39 entries. The typed accessors read and write the same values. The
// form defaults match centring: (1920 − 700) / 2 = 610 and (1080 − 650) / 2 = 215, and the width
// is 640 on a 640-wide screen but 700 on a 1920-wide one.
TEST_F(SettingsTest, TableDefaultsAreWhatAnEmptyStoreReads) {
    std::set<std::string_view> names;
    for (const auto& e : settings::kAllSettings) {
        EXPECT_TRUE(names.insert(e.name).second) << "duplicate " << e.name;
        switch (e.kind) {
        case settings::Kind::Integer:
            EXPECT_EQ(ReadSettingInteger(e.name, e.integerDefault), e.integerDefault) << e.name;
            break;
        case settings::Kind::String:
            EXPECT_EQ(ReadSettingString(e.name, e.stringDefault), e.stringDefault) << e.name;
            break;
        case settings::Kind::Binary:
            EXPECT_EQ(ReadSettingBinary(e.name), "") << e.name;
            break;
        }
    }
    EXPECT_EQ(names.size(), 39u);
    EXPECT_EQ(settings::ServerPort.Read(), 50147);
    EXPECT_EQ(settings::ExitTray.Read(), 1);
    EXPECT_EQ(settings::PopupDelay.Read(), 7);
    EXPECT_EQ(settings::HL2Keyword.Read(), 120);
    EXPECT_EQ(settings::TheCheat.Read(), 1);
    settings::PopupDelay.Write(9);
    EXPECT_EQ(settings::PopupDelay.Read(), 9);
    EXPECT_EQ(settings::FormWidth.Read(settings::DefaultFormWidth(640)), 640);
    EXPECT_EQ(settings::DefaultFormWidth(1920), 700);
    EXPECT_EQ(settings::DefaultFormHeight(600), 600);
    EXPECT_EQ(settings::DefaultFormLeft(1920, 700), 610);
    EXPECT_EQ(settings::DefaultFormTop(1080, 650), 215);
    EXPECT_EQ(settings::WBTypeOptionsDefault(true), 1);
    EXPECT_EQ(settings::WBTypeOptionsDefault(false), 0);
}

} // namespace
