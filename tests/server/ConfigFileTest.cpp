// pelorind.conf: read as the command line reads its options, mistakes named
// by line, passwords kept from other users and from --check-config's output.

#include "server/core/ConfigFile.h"

#include "server/core/CommandLine.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorind {
namespace {

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id and the test name, so concurrent runs and the
        // tests of this suite each get their own file.
        dir_ = std::filesystem::temp_directory_path() /
               ("pelorind-conf-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& text, mode_t mode = 0640) {
        const auto file = dir_ / "pelorind.conf";
        // The ofstream is a temporary, so the file is closed and flushed before chmod runs. chmod
        // then sets the mode exactly, whatever the umask did when the file was created.
        std::ofstream(file) << text;
        chmod(file.c_str(), mode);
        return file.string();
    }

    std::filesystem::path dir_;
};

TEST_F(ConfigFileTest, MistakesNameTheLineAndNothingStarts) {
    struct Case {
        const char* text;
        mode_t mode;
        const char* error; // the part after "FILE:"
    };
    const Case cases[] = {
        {"port = 1\nfeedrate = 5\n", 0640, "2: unknown key 'feedrate' (did you mean 'feed-rate'?)"},
        {"\n\nbogus = 1\nport = \"x\"\n", 0640, "3: unknown key 'bogus'"},
        {"port = \"50147\"\n", 0640, "1: port takes a whole number"},
        {"port = 1.5\n", 0640, "1: port takes a whole number"},
        {"data = 5\n", 0640, "1: data takes a text in quotes"},
        {"port = 70000\n", 0640, "1: --port: Value 70000 not in range 0 to 65535"},
        {"data = \"\"\n", 0640, "1: --data: needs a value"},
        {"maintenance = \"sometimes\"\n", 0640, "1: --maintenance: takes off, daily or other"},
        {"database = \"mysql://db\"\n", 0640, "1: --database: "},
        {"[sources]\nport = 1\n", 0640, "1: sources takes a text in quotes"},
        {"[limits]\nport = 1\n", 0640, "1: unknown key 'limits'"},
        {"port = [\n", 0640, "1: "},
        {"port = 1\ndatabase = \"postgresql://u:pw@db/p\"\n", 0644,
         "2: database holds a password but the file is readable by everyone"},
        {"search-database = \"postgresql://db/p?password=pw\"\n", 0604,
         "1: search-database holds a password"},
    };
    for (const Case& c : cases) {
        const std::string file = Write(c.text, c.mode);
        const CommandLine cl = ParseCommandLine({"--config", file}, "", "/home/u");
        // rfind at position 0 is a prefix check on the file path, a colon and then the expected
        // text, so cases such as "1: --database: " fix only the start of the message.
        EXPECT_EQ(cl.error.rfind(file + ":" + c.error, 0), 0u) << c.text << "-> " << cl.error;
    }
    const CommandLine missing =
        ParseCommandLine({"--config", (dir_ / "none.conf").string()}, "", "/home/u");
    EXPECT_NE(missing.error.find("none.conf: No such file"), std::string::npos) << missing.error;
}

TEST_F(ConfigFileTest, CommandLineWinsAndCheckConfigMasksPasswords) {
    const std::string file = Write("data = \"/srv/p\"\nport = 1\nfeed-rate = 5\n"
                                   "database = \"postgresql://u:pw@db/p\"\n"
                                   "maintenance = \"other\"\n");
    const CommandLine cl =
        ParseCommandLine({"--port", "2", "--config", file, "--check-config"}, "", "/home/u");
    ASSERT_EQ(cl.error, "");
    EXPECT_EQ(cl.action, CommandLine::Action::CheckConfig);
    EXPECT_EQ(cl.config.tcpPort, 2);
    EXPECT_EQ(cl.config.feedRate, 5);
    EXPECT_EQ(cl.config.dataDir, "/srv/p");
    // releaseDir is not set in the file; it follows from data as its release subfolder.
    EXPECT_EQ(cl.config.releaseDir, "/srv/p/release");
    EXPECT_EQ(cl.config.maintenance, "other");

    const std::string shown = EffectiveConfig(cl.config);
    EXPECT_EQ(shown.find("pw"), std::string::npos) << shown;
    for (const char* line : {"database = 'postgresql://u:***@db/p'\n", "port = 2\n",
                             "feed-rate = 5\n", "# sources is not set\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << shown;

    // What --check-config prints is itself a file pelorind reads.
    const std::string again = Write(shown);
    // The masked URL comes back exactly as printed, so rereading keeps the *** text and not the
    // original password.
    const CommandLine reread = ParseCommandLine({"--config", again}, "", "/home/u");
    ASSERT_EQ(reread.error, "");
    EXPECT_EQ(reread.config.tcpPort, 2);
    EXPECT_EQ(reread.config.database, "postgresql://u:***@db/p");
}

} // namespace
} // namespace pelorind
