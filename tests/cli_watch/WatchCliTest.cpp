// pelorin-cli watch against a real pelorind: adding, listing and deleting
// saved searches, and follow printing each fed matching listing once.
#include "cli/Commands.h"
#include "cli/MemberCommands.h"
#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/net/Exchange.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "core/watch/WatchRequests.h"
#include "support/PelorindFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace pelorin;
using namespace pelorin::cli;

namespace {

struct CliRun {
    // Stays -1 unless a command ran and returned a status.
    int status = -1;
    std::string out, err;
};

class WatchCliTest : public ::testing::Test {
protected:
    // One pelorind serves the whole suite; the variable is set before the server starts, so the
    // started process inherits it.
    static void SetUpTestSuite() {
        setenv("PELORIND_ARGON2", "min", 1);
        test::PelorindProcess::Options options;
        options.listings = 300;
        server_ = std::make_unique<test::PelorindProcess>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
    }
    static void TearDownTestSuite() { server_.reset(); }

    // Appends the fixture's member email and the server's host:port, so every command speaks as
    // this test's member.
    std::vector<std::string> Member(std::vector<std::string> args) const {
        args.insert(args.end(), {"--email", email_, "--server",
                                 server_->host + ":" + std::to_string(server_->tcpPort)});
        return args;
    }
    // Runs the watch command in-process and captures both streams; the password comes from the
    // environment because the command line refuses it.
    CliRun Watch(std::vector<std::string> args) const {
        setenv("PELORIN_PASSWORD", "pw1234", 1);
        ScopedMemorySettings settings;
        std::ostringstream out, err;
        CliRun r;
        r.status = RunWatchCommand(Member(std::move(args)), nullptr, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    // Registers this test's email as a new member; each test must call it first, as its email is
    // new to the shared server.
    void Join() {
        setenv("PELORIN_PASSWORD", "pw1234", 1);
        ScopedMemorySettings settings;
        std::ostringstream out, err;
        ASSERT_EQ(
            RunMemberCommand(Member({"account", "join", "--name", "watcher"}), nullptr, out, err),
            EXIT_OK)
            << err.str();
    }

    static std::unique_ptr<test::PelorindProcess> server_;
    // gtest builds a new fixture object per test, so each test draws a new number and gets its own
    // member and watches.
    std::string email_ = "cli-watch-" + std::to_string(std::rand()) + "@pelorin.test";
};
std::unique_ptr<test::PelorindProcess> WatchCliTest::server_;

// Empty lines are dropped, so a trailing newline adds no line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Reads the first "key": in the line without unescaping. For {"watchId":12,"watch":"a"}, key watch
// matches only "watch": and not "watchId", giving "a"; key watchId gives "12". An absent key gives
// an empty string.
std::string JsonValue(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const auto at = line.find(tag);
    if (at == std::string::npos)
        return {};
    std::size_t start = at + tag.size();
    if (line[start] == '"') {
        const auto end = line.find('"', start + 1);
        return line.substr(start + 1, end - start - 1);
    }
    const auto end = line.find_first_of(",}", start);
    return line.substr(start, end - start);
}

TEST_F(WatchCliTest, AddListFollowDelete) {
    Join();
    CliRun add = Watch({"watch", "add", "팝니다", "--json"});
    ASSERT_EQ(add.status, EXIT_OK) << add.err;
    const std::string id = JsonValue(add.out, "watchId");
    ASSERT_FALSE(id.empty()) << add.out;
    // The same conditions again are refused.
    CliRun again = Watch({"watch", "add", "팝니다"});
    EXPECT_EQ(again.status, EXIT_REFUSED);
    EXPECT_NE(again.err.find("이미 등록되어 있는 물품입니다."), std::string::npos) << again.err;

    CliRun list = Watch({"watch", "list", "--json"});
    ASSERT_EQ(list.status, EXIT_OK) << list.err;
    // The member is new, so its only watch is the one just added.
    ASSERT_EQ(Lines(list.out).size(), 1u) << list.out;
    EXPECT_EQ(JsonValue(list.out, "watchId"), id);
    EXPECT_EQ(JsonValue(list.out, "keyword"), "팝니다");
    // No --group was given, so the list reports 기타.
    EXPECT_EQ(JsonValue(list.out, "group"), "기타");

    // follow, as a script would run it, with a listing stream fed meanwhile.
    static int argc = 1;
    static char name[] = "cli_watch_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QProcess follow;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELORIN_PASSWORD", "pw1234");
    follow.setProcessEnvironment(env);
    // follow runs as the built binary in its own process, with the password passed in its
    // environment.
    const std::string cli = std::string(std::getenv("PELORIN_BUILD_DIR")) + "/src/cli/pelorin-cli";
    QStringList args;
    for (const std::string& a : Member({"watch", "follow", "--json", "--period", "1"}))
        args << QString::fromStdString(a);
    follow.start(QString::fromStdString(cli), args);
    ASSERT_TRUE(follow.waitForStarted(5000));
    // Gives follow time to log in and start scanning before any listing is fed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // logged in, scanning

    std::set<std::string> fed;
    // Feeds up to 20 batches of 30 listings, stopping once at least three subjects hold the
    // keyword; their ids are what follow must print.
    for (int round = 0; round < 20 && fed.size() < 3; ++round)
        for (const auto& listing : server_->FeedListingsNow(30))
            if (listing.subject.find(K("팝니다")) != std::string::npos)
                fed.insert(std::to_string(listing.id));
    ASSERT_GE(fed.size(), 3u);

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads until there is one line per fed listing or 20 seconds pass.
    while (Lines(output).size() < fed.size() && std::chrono::steady_clock::now() < deadline) {
        follow.waitForReadyRead(200);
        output += follow.readAllStandardOutput().toStdString();
    }
    // Two more scans: nothing is printed twice.
    for (int i = 0; i < 12; ++i) {
        follow.waitForReadyRead(200);
        output += follow.readAllStandardOutput().toStdString();
    }
    ::kill(static_cast<pid_t>(follow.processId()), SIGINT);
    ASSERT_TRUE(follow.waitForFinished(10000));
    output += follow.readAllStandardOutput().toStdString();
    EXPECT_EQ(follow.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(follow.exitCode(), 0) << follow.readAllStandardError().toStdString();

    // A multiset, so a listing printed twice counts 2 and fails its check below.
    std::multiset<std::string> printed;
    for (const std::string& line : Lines(output)) {
        EXPECT_EQ(JsonValue(line, "watch"), "팝니다") << line;
        EXPECT_EQ(JsonValue(line, "watchId"), id) << line;
        EXPECT_NE(JsonValue(line, "Subject").find("팝니다"), std::string::npos) << line;
        printed.insert(JsonValue(line, "LinkID"));
    }
    // Equal sizes plus one count per fed id means the printed set is exactly the fed set.
    EXPECT_EQ(printed.size(), fed.size()) << output;
    for (const std::string& linkId : fed)
        EXPECT_EQ(printed.count(linkId), 1u) << "listing " << linkId << "\n" << output;

    CliRun del = Watch({"watch", "delete", id});
    EXPECT_EQ(del.status, EXIT_OK) << del.err;
    EXPECT_TRUE(Lines(Watch({"watch", "list", "--json"}).out).empty());
    // Deleting an id already gone ends in EXIT_SERVER_ERROR.
    EXPECT_EQ(Watch({"watch", "delete", id}).status, EXIT_SERVER_ERROR);
}

TEST_F(WatchCliTest, AlertSettingsAreReadBack) {
    Join();
    const CliRun every =
        Watch({"watch", "add", "캠핑의자", "--every-listing", "--price-drop", "15"});
    ASSERT_EQ(every.status, EXIT_OK) << every.err;
    // Plain output begins with the new watch id, up to the first tab.
    const std::string everyId = every.out.substr(0, every.out.find('\t'));
    ASSERT_EQ(Watch({"watch", "add", "유모차"}).status, EXIT_OK);

    // watch list prints each watch's settings; one never given any reads as
    // the default.
    const std::vector<std::string> json = Lines(Watch({"watch", "list", "--json"}).out);
    ASSERT_EQ(json.size(), 2u);
    // Keyed by keyword since list order is not assumed; at() throws on an unexpected keyword,
    // failing the test.
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"캠핑의자", {"true", "15"}}, {"유모차", {"false", "0"}}};
    for (const std::string& line : json) {
        const auto& [everyListing, priceDrop] = expected.at(JsonValue(line, "keyword"));
        EXPECT_EQ(JsonValue(line, "everyListing"), everyListing) << line;
        EXPECT_EQ(JsonValue(line, "priceDrop"), priceDrop) << line;
    }
    const std::vector<std::string> tsv = Lines(Watch({"watch", "list"}).out);
    // A header line plus one row per watch.
    ASSERT_EQ(tsv.size(), 3u);
    EXPECT_TRUE(tsv[0].ends_with("\teveryListing\tpriceDrop")) << tsv[0];
    EXPECT_TRUE(tsv[1].ends_with("\ttrue\t15") || tsv[2].ends_with("\ttrue\t15")) << tsv[1];

    // FA00 itself, on a connection from the member's address.
    net::TplSocket socket("1.0.0.0");
    ASSERT_TRUE(socket.ConnectTo(server_->host, server_->tcpPort, 3000, 10000));
    const struct {
        const char* name;
        std::vector<std::string> fields;
        std::string reply; // the body, or the error text
        bool ok;
    } cases[] = {
        {"the watch's settings", {everyId}, std::string("1\x01") + "15", true},
        {"no number", {"abc"}, K("잘못된 요청입니다."), false},
        {"no id", {""}, K("잘못된 요청입니다."), false},
        {"a field too many", {everyId, "1"}, K("잘못된 요청입니다."), false},
        {"a watch nobody has", {"999999"}, {}, false},
    };
    for (const auto& c : cases) {
        std::string body;
        const bool ok = net::Exchange(socket, net::BuildRequest("", "FA00", c.fields), body);
        EXPECT_EQ(ok, c.ok) << c.name;
        // An empty reply means only the outcome is checked.
        if (!c.reply.empty()) {
            EXPECT_EQ(ok ? body : socket.ErrorText, c.reply) << c.name;
        }
    }
    // Run after the refusals on the same socket, so those refusals must leave the connection
    // usable.
    EXPECT_EQ(watch::ReadWatchAlerts(socket, std::stoi(everyId)),
              (watch::WatchAlertSettings{true, 15}));
}

TEST_F(WatchCliTest, GroupsAndBadCommandLines) {
    Join();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Each case names its exit status and a fragment its error text must contain.
    const std::vector<Case> cases = {
        {{"watch"}, EXIT_USAGE, "list|add|delete|follow"},
        {{"watch", "delete"}, EXIT_USAGE, "one WATCHID"},
        {{"watch", "delete", "x1"}, EXIT_USAGE, "must be a number"},
        {{"watch", "list", "extra"}, EXIT_USAGE, "unexpected argument"},
        {{"watch", "follow", "--period", "0"}, EXIT_USAGE, "--period"},
        {{"watch", "follow", "--bogus"}, EXIT_USAGE, "unknown option '--bogus' for watch follow"},
        {{"watch", "list", "--period", "5"}, EXIT_USAGE, "unknown option '--period'"},
        {{"watch", "list", "--password", "x"}, EXIT_USAGE, "never taken from the command line"},
        {{"watch", "list", "--password=x"}, EXIT_USAGE, "never taken from the command line"},
        {{"watch", "add", "노트북", "--price-drop", "0"}, EXIT_USAGE, "percent from 1 to 90"},
        {{"watch", "add", "노트북", "--price-drop", "91"}, EXIT_USAGE, "percent from 1 to 90"},
        {{"watch", "add", "노트북", "--price-drop", "x"}, EXIT_USAGE, "percent from 1 to 90"},
        {{"watch", "add", "노트북", "--term", "5"}, EXIT_USAGE, "--term takes 3|7|14|30"},
        {{"watch", "add", "노트북", "--group", "없는그룹"}, EXIT_USAGE, "no watch group"},
        {{"watch", "add", "기부물품"}, EXIT_USAGE, "cannot be watched"},
        {{"watch", "follow"}, EXIT_REFUSED, "no saved searches"},
    };
    for (const Case& c : cases) {
        const CliRun r = Watch(c.args);
        // The last argument identifies the failing case.
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
