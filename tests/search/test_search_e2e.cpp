// Searches against the real pelorind on loopback: rows decode as the server
// stored them, several runs at once land in their own jobs, and pelorin-cli
// runs the same search from a terminal.

#include "RecordingOwner.h"
#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/common/SqliteSettings.h"
#include "core/net/TplSocket.h"
#include "core/search/Categories.h"
#include "core/search/Keyword.h"
#include "core/search/SearchConditions.h"
#include "core/search/TplNormalSearch.h"
#include "pelorin/version.h"
#include "support/PelorindFixture.h"
#include "support/ScriptedPeer.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace pelorin::search {
namespace {

// Runs against the fixture's pelorind. Each test gets fresh in-memory settings and a
// RecordingOwner that collects every job's progress messages by JobID.
class SearchE2ETest : public pelorin::test::PelorindFixture {
protected:
    static void SetUpTestSuite() {
        // The base class starts the server first, and then the Qt application is made to exist
        // before any test starts a worker.
        PelorindFixture::SetUpTestSuite();
        pelorin::testing::EnsureQtApp();
    }
    void SetUp() override {
        ASSERT_TRUE(Server().Running());
        // The settings member is built before SetUp runs, so the port lands in this test's
        // in-memory store; the workers are given only the host and take the port from there.
        WriteSettingInteger("ServerPort", Server().tcpPort);
    }

    // The search bar as the window fills it on a fresh start: first category
    // pair, default detail conditions.
    TplSearchInfo Conditions(const std::string& keywordUtf8) {
        // Categories come from the test server itself, and the first top category with its first
        // child is taken, as a fresh window selects them.
        net::TplSocket socket(PELORIN_VERSION);
        CategoryTable table;
        EXPECT_TRUE(LoadCategories(socket, Server().host, "6.1", table));
        CategoryModel categories;
        categories.SetTable(table);
        SearchControls c;
        c.keyword = K(keywordUtf8);
        c.category1Id = categories.TopValue();
        c.category1Name = categories.TopText();
        c.category2Id = categories.ChildValue();
        c.category2Name = categories.ChildText();
        return MakeSearchInfo(c, 0);
    }

    pelorin::cli::ScopedMemorySettings settings;
    pelorin::testing::RecordingOwner owner;
};

// What pelorind stored for one listing, read from its database.
std::array<std::string, 13> StoredRow(const std::string& dbPath, const std::string& listingId) {
    // All 13 columns come back as text in the order of the SELECT; a failed open, a missing row or
    // a NULL column leaves empty strings.
    std::array<std::string, 13> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT l.listing_id, l.market_id, m.name, l.subject, l.url, l.price_text, "
                       "m.grade, l.is_donation, m.safe_dealing, m.login_kind, l.prepaid_phone, "
                       "l.cheat_number, l.item_kind FROM listings l JOIN markets m "
                       "ON m.market_id = l.market_id WHERE l.listing_id = ?",
                       -1, &s, nullptr);
    // stoll throws on a LinkID that is not a number, which fails the test.
    sqlite3_bind_int64(s, 1, std::stoll(listingId));
    if (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < 13; ++i)
            if (auto* t = sqlite3_column_text(s, i))
                out[static_cast<std::size_t>(i)] = reinterpret_cast<const char*>(t);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// Runs one search and checks up to 50 result rows field by field against the server's own
// database.
TEST_F(SearchE2ETest, RowsDecodeAsTheServerStoredThem) {
    auto job = owner.NewJob(Conditions("아이폰"));
    ASSERT_TRUE(StartSearchWorker(job, {Server().host, PELORIN_VERSION}));
    // Waits until one job has ended. Its progress must close with PROGRESS_END, and no page may
    // have failed to decode.
    ASSERT_TRUE(owner.WaitEnded(1));
    const auto& progress = owner.messages[job->JobID];
    ASSERT_EQ(progress.back(), PROGRESS_END);
    const ResultTable& t = job->Results;
    ASSERT_GT(t.Count(), 0u);
    EXPECT_EQ(job->BadPages, 0) << job->LastDecodeError;

    const std::string db = (Server().dataDir / "pelorind.db").string();
    const std::string iphone = K("아이폰");
    for (ResultTable::Row r = 0; r < std::min<std::size_t>(t.Count(), 50); ++r) {
        const auto stored = StoredRow(db, std::string(t.Text(r, ResultField::LinkID)));
        ASSERT_FALSE(stored[0].empty()) << "no listing " << t.Text(r, ResultField::LinkID);
        EXPECT_EQ(t.Text(r, ResultField::MarketID), stored[1]);
        // Market names, subjects and URLs are cut to 50, 100 and 500 bytes, so the stored text is
        // cut the same way before comparing.
        EXPECT_EQ(t.Text(r, ResultField::MarketName), Cp949Truncate(stored[2], 50));
        EXPECT_EQ(t.Text(r, ResultField::Subject), Cp949Truncate(stored[3], 100));
        EXPECT_NE(t.Text(r, ResultField::Subject).find(iphone), std::string_view::npos);
        EXPECT_EQ(t.Text(r, ResultField::ItemURL), Cp949Truncate(stored[4], 500));
        // A stored price of 0원 is shown as 본문 참조; any other price text passes through unchanged.
        const std::string price = stored[5] == K("0원") ? K("본문 참조") : stored[5];
        EXPECT_EQ(t.Text(r, ResultField::Price), price);
        EXPECT_EQ(std::to_string(t.Integer(r, ResultField::MarketRank)), stored[6]);
        EXPECT_EQ(std::to_string(t.Integer(r, ResultField::IsDonationPage)), stored[7]);
        EXPECT_EQ(t.Text(r, ResultField::SafeDealingKind), stored[8]);
        EXPECT_EQ(t.Text(r, ResultField::LoginKind), stored[9]);
        EXPECT_EQ(t.Text(r, ResultField::PrePaidPhone), stored[10]);
        EXPECT_EQ(t.Text(r, ResultField::CheatNumber), stored[11]);
        EXPECT_EQ(std::to_string(t.Integer(r, ResultField::ItemKind)), stored[12]);
        // RegDate holds the date alone, ten characters.
        EXPECT_EQ(t.Text(r, ResultField::RegDate).size(), 10u);
        EXPECT_GE(t.PageNo(r), 1);
    }
}

// Three workers run at the same time. Each job must end, find rows and hold only subjects
// containing its own keyword, which shows that no rows cross into another job.
TEST_F(SearchE2ETest, SeveralRunsAtOnceLandInTheirOwnJobs) {
    const std::vector<std::string> keywords = {"아이폰", "노트북", "갤럭시"};
    std::vector<std::shared_ptr<TplNormalSearch>> jobs;
    for (const auto& k : keywords) {
        jobs.push_back(owner.NewJob(Conditions(k)));
        ASSERT_TRUE(StartSearchWorker(jobs.back(), {Server().host, PELORIN_VERSION}));
    }
    ASSERT_TRUE(owner.WaitEnded(static_cast<int>(keywords.size())));
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const auto& progress = owner.messages[jobs[j]->JobID];
        EXPECT_EQ(progress.back(), PROGRESS_END) << keywords[j];
        const ResultTable& t = jobs[j]->Results;
        EXPECT_GT(t.Count(), 0u) << keywords[j];
        const std::string k = K(keywords[j]);
        for (ResultTable::Row r = 0; r < t.Count(); ++r)
            ASSERT_NE(t.Text(r, ResultField::Subject).find(k), std::string_view::npos)
                << keywords[j] << ": " << Cp949ToUtf8(t.Text(r, ResultField::Subject));
        // Page numbers only grow and the rows carry the page they came in.
        int last = 0;
        // Only positive messages count as page numbers. They must rise strictly, and the last row
        // must carry the last page reported.
        for (int p : progress)
            if (p > 0) {
                EXPECT_GT(p, last);
                last = p;
            }
        EXPECT_EQ(t.PageNo(static_cast<ResultTable::Row>(t.Count() - 1)), last);
    }
}

// A folder of this run's own, so runs side by side (or by another user)
// never share the CLI's files.
const std::string& CliRunDir() {
    // Built once, on the first call. mkdtemp replaces the Xs with a unique name and creates the
    // folder, and the destructor removes it with everything inside when the program ends.
    struct RunDir {
        std::string path;
        RunDir() {
            std::string pattern = std::filesystem::temp_directory_path() / "pelorin-cli-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr)
                throw std::runtime_error("cannot create a temporary folder");
            // The trailing slash lets callers append a file name directly.
            path = pattern + "/";
        }
        ~RunDir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const RunDir dir;
    return dir.path;
}

// A settings store for pelorin-cli of its own, not the user's.
std::string CliConfigDir() {
    return CliRunDir() + "config";
}

// Runs pelorin-cli; returns its exit status.
int RunCli(const std::string& args, std::string& out, std::string& err) {
    // PELORIN_BUILD_DIR points at the build tree; without it, the binary is looked for under the
    // working folder.
    const char* build = std::getenv("PELORIN_BUILD_DIR");
    const std::string cli = std::string(build ? build : ".") + "/src/cli/pelorin-cli";
    const std::string errFile = CliRunDir() + "err.txt";
    // PELORIN_CONFIG_DIR gives the CLI this run's settings folder. Standard error goes to a file
    // so it can be read after standard output has been drained through the pipe.
    const std::string command = "PELORIN_CONFIG_DIR='" + CliConfigDir() + "' '" + cli + "' " +
                                args + " 2>'" + errFile + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    out.clear();
    char buffer[65536];
    // Reads standard output through the pipe in 64 KiB chunks until end of file.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    err = s.str();
    // A run that did not exit normally and a failed popen both give -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every output line must be a JSON object with the main keys and the keyword, and standard error
// must report the count.
TEST_F(SearchE2ETest, CliPrintsEveryRowAsJsonLines) {
    const std::string server = "--server " + Server().host + ":" + std::to_string(Server().tcpPort);
    std::string out, err;
    ASSERT_EQ(RunCli("search 아이폰 --json " + server, out, err), 0) << err;
    std::istringstream lines(out);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        ASSERT_EQ(line.front(), '{');
        for (const char* key : {"\"ID\":", "\"PageNo\":", "\"LinkID\":", "\"Subject\":",
                                "\"Price\":", "\"CheatCount\":", "\"RegDate\":", "\"ItemKind\":"})
            ASSERT_NE(line.find(key), std::string::npos) << key << " in " << line;
        ASSERT_NE(line.find("아이폰"), std::string::npos) << line;
    }
    EXPECT_GT(rows, 0);
    std::ostringstream count;
    count << "건이 검색되었습니다.";
    EXPECT_NE(err.find(count.str()), std::string::npos) << err;

    // The window's texts and distinct statuses for what goes wrong.
    EXPECT_EQ(RunCli("search ㄱ가방 " + server, out, err), 2);
    EXPECT_NE(err.find("검색어에 올바르지 않은 문자가 있습니다."), std::string::npos) << err;
    EXPECT_EQ(RunCli("search 폰 " + server, out, err), 2);
    EXPECT_NE(err.find("검색어는 두글자 이상이어야 합니다."), std::string::npos) << err;
    const int closed = pelorin::test::ClosedLoopbackPort();
    EXPECT_EQ(
        RunCli("search 아이폰 --web-host http://127.0.0.1:" + std::to_string(closed), out, err), 3);
    EXPECT_NE(err.find("펠로리 서버와 연결할 수 없습니다."), std::string::npos) << err;
    EXPECT_EQ(RunCli("search 아이폰 --term 5 " + server, out, err), 64);
}

// JSON rows against the real server: one type per key, RegDate as sent.
TEST_F(SearchE2ETest, CliJsonRowsKeepTheirTypes) {
    const std::string server = "--server " + Server().host + ":" + std::to_string(Server().tcpPort);
    std::string out, err;
    ASSERT_EQ(RunCli("search 노트북 --json " + server, out, err), 0) << err;
    // The regex fixes the key order and the type of each value: numbers unquoted, Price a number
    // or null, and RegDate a full date and time in quotes.
    const std::regex typed(
        R"(^\{"ID":\d+,"MarketID":\d+,"PageNo":\d+,"LinkID":\d+,"MarketName":".*","Subject":".*",)"
        R"("ItemURL":".*","Price":(\d+|null),"PriceText":"[^"]*","MarketRank":-?\d+,)"
        R"("IsDonationPage":-?\d+,"SafeDealingKind":"[^"]*","LoginKind":"[^"]*",)"
        R"("PrePaidPhone":"[^"]*","CheatNumber":"[^"]*","CheatCount":\d+,)"
        R"("RegDate":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d","ItemKind":-?\d+\}$)");
    std::istringstream lines(out);
    int rows = 0, priced = 0;
    for (std::string line; std::getline(lines, line); ++rows) {
        ASSERT_TRUE(std::regex_match(line, typed)) << line;
        // priced counts rows whose Price is not null, and at least one row must carry a number.
        priced += line.find("\"Price\":null") == std::string::npos;
    }
    EXPECT_GT(rows, 0);
    EXPECT_GT(priced, 0);
    // The tab-separated form keeps the date, as the window shows it.
    ASSERT_EQ(RunCli("search 노트북 " + server, out, err), 0) << err;
    // In the tab-separated form the date sits just before the last column, ItemKind, with no time.
    EXPECT_TRUE(std::regex_search(out, std::regex("\t\\d{4}-\\d\\d-\\d\\d\t-?\\d+\n")))
        << out.substr(0, 400);
}

// Exit statuses and what is said on standard error: a failure is one plain
// line, without the message box's line breaks or "[tID]".
TEST_F(SearchE2ETest, CliExitStatusesAndOneLineFailures) {
    const std::string closed = std::to_string(pelorin::test::ClosedLoopbackPort());
    const std::string server = "--server " + Server().host + ":" + std::to_string(Server().tcpPort);
    struct Case {
        std::string args;
        int status;
        std::string says; // part of standard error; "" for a run without failure
    };
    // Connect falls back to the default ports: a second loopback address,
    // where no server of this machine listens, refuses them all.
    const Case cases[] = {
        {"search 아이폰 --server 127.0.0.2:" + closed, 7, "펠로리 서버에 접속할 수 없습니다."},
        {"categories --server 127.0.0.2:" + closed, 7, "(error "},
        {"search 아이폰 --web-host http://127.0.0.1:" + closed, 3,
         "펠로리 서버와 연결할 수 없습니다."},
        {"search ㄱ가방 " + server, 2, "검색어에 올바르지 않은 문자가 있습니다."},
        {"search 아이폰 --term 5 " + server, 64, "--term takes 3|7|14|30"},
        {"search", 64, "search needs a KEYWORD"},
        {"--help", 0, ""},
        {"search 아이폰 --help", 0, ""},
        // The port given, with the address from the web host's server.txt.
        {"search 노트북 --web-host " + Server().webHostUrl + " --server-port " +
             std::to_string(Server().tcpPort),
         0, ""},
    };
    // Each failing case must put its text on a single line of standard error, with no CR and no
    // [tID]. Cases with an empty says check only the exit status; status 7 covers an unreachable
    // TCP server for search and categories alike.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out, err;
        EXPECT_EQ(RunCli(c.args, out, err), c.status) << err;
        if (c.says.empty())
            continue;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.find('\r'), std::string::npos) << err;
        EXPECT_EQ(err.find("[tID]"), std::string::npos) << err;
    }
    std::string out, err;
    // --help prints the usage on standard output, starting with usage: and listing --server-port.
    ASSERT_EQ(RunCli("--help", out, err), 0);
    EXPECT_EQ(out.rfind("usage:", 0), 0u) << out;
    EXPECT_NE(out.find("--server-port N"), std::string::npos) << out;
}

TEST_F(SearchE2ETest, CliFindsTheServerThroughTheWebHost) {
    // The web host names the host; the port is the one the settings hold,
    // as for the window.
    std::filesystem::create_directories(CliConfigDir());
    // The port is written into the CLI's own SQLite settings under kSettingsKey, and it is deleted
    // at the end so later runs in the same folder do not inherit it.
    SqliteSettingsBackend store(std::filesystem::path(CliConfigDir()) / "settings.sqlite3");
    store.Write(kSettingsKey, "ServerPort", SettingsBackend::Type::Integer,
                std::to_string(Server().tcpPort));
    std::string out, err;
    // The web host is given with a trailing slash, which the CLI must accept; the tab-separated
    // output starts with a header line.
    ASSERT_EQ(RunCli("search 노트북 --web-host " + Server().webHostUrl + "/", out, err), 0) << err;
    EXPECT_NE(out.find("노트북"), std::string::npos) << out.substr(0, 500);
    EXPECT_EQ(out.rfind("ID\tMarketID\tPageNo", 0), 0u) << "a header line comes first";
    store.Delete(kSettingsKey, "ServerPort");
}

// Children appear on lines that start with two spaces.
TEST_F(SearchE2ETest, CliListsTheCategoryTree) {
    const std::string server = "--server " + Server().host + ":" + std::to_string(Server().tcpPort);
    std::string out, err;
    ASSERT_EQ(RunCli("categories " + server, out, err), 0) << err;
    EXPECT_NE(out.find("전체"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  "), std::string::npos) << "children are indented";
}

// The conditions are built before maintenance starts, since building them loads the categories
// from the server.
TEST_F(SearchE2ETest, MaintenanceEndsTheRunWithItsCode) {
    const TplSearchInfo info = Conditions("아이폰");
    ASSERT_TRUE(Server().SetMaintenance("other"));
    auto job = owner.NewJob(info);
    ASSERT_TRUE(StartSearchWorker(job, {Server().host, PELORIN_VERSION}));
    const bool ended = owner.WaitEnded(1);
    // Maintenance is switched off before the ASSERT so that a failed wait cannot leave the server
    // in maintenance for the tests that follow.
    Server().SetMaintenance("off");
    ASSERT_TRUE(ended);
    // The run ends with the maintenance code as its only message, before any page arrives.
    EXPECT_EQ(owner.messages[job->JobID], (std::vector<int>{PROGRESS_MAINTENANCE}));
}

} // namespace
} // namespace pelorin::search
