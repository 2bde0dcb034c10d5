// pelorind's log as an operator reads it: one event per line and nothing
// else; the pushes, logins and broken feeds that happened are there, but
// never a market's token, a password, an e-mail address or a member id in
// clear.

#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "support/MarketPush.h"
#include "support/PelorindFixture.h"
#include "support/WireClient.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace pelorin::test {
namespace {

// One exchange on a new connection: the reply's body, or "" without one.
std::string Ask(const PelorindProcess& server, const std::string& code,
                const std::vector<std::string>& fields) {
    WireClient client;
    if (!client.Connect(server.host, server.tcpPort, 60000) || !client.SendRequest(code, fields))
        return "";
    const auto reply = client.Receive();
    return reply ? reply->body : "";
}

// The value of key in the first line of the log that holds event=NAME.
std::string FieldOf(const std::string& log, const std::string& event, const std::string& key) {
    const auto at = log.find("event=" + event + " ");
    if (at == std::string::npos)
        return "";
    const std::string line = log.substr(at, log.find('\n', at) - at);
    const auto field = line.find(" " + key + "=");
    if (field == std::string::npos)
        return "";
    const auto start = field + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// A pelorind whose standard error goes to a file in a folder of its own.
class LoggedServer {
public:
    explicit LoggedServer(std::vector<std::string> args = {})
        : dir_(std::filesystem::temp_directory_path() /
               ("pelorind-log-" + std::to_string(getpid()) + "-" + std::to_string(++runs_))),
          server_([&] {
              std::filesystem::create_directories(dir_);
              return PelorindProcess::Options{
                  .listings = 300, .extraArgs = std::move(args), .logFile = dir_ / "log"};
          }()) {}
    ~LoggedServer() { std::filesystem::remove_all(dir_); }

    PelorindProcess& Server() { return server_; }

    // Stops the server and returns all it logged; every line must be an
    // event (gtest failures name the others).
    std::string StopAndReadLog() {
        EXPECT_TRUE(server_.Stop());
        std::ifstream in(dir_ / "log");
        const std::string log((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        for (std::size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            EXPECT_EQ(line.rfind("pelorind: level=", 0), 0u) << "not an event: " << line;
        }
        return log;
    }

private:
    static inline int runs_ = 0;
    std::filesystem::path dir_;
    PelorindProcess server_;
};

TEST(ServerLog, PushesAndLoginsAreLoggedWithoutTheirSecrets) {
    LoggedServer logged;
    PelorindProcess& server = logged.Server();
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    MarketPush market(server, "비밀장터");
    ASSERT_FALSE(market.Token().empty());
    const std::string listing = JsonLine({{"id", "log-1"},
                                          {"subject", "[판매] 캠핑의자 2개"},
                                          {"url", "https://market.test/item/log-1"},
                                          {"posted", "2026-12-13T09:30:00+09:00"}}) +
                                "\n";
    EXPECT_EQ(market.Push(listing).status, 200);
    std::string wrongToken = market.Token();
    wrongToken.back() = wrongToken.back() == 'x' ? 'y' : 'x';
    EXPECT_EQ(market.PushWith(wrongToken, listing).status, 401);

    const std::string email = "secret.member@example.kr";
    const std::string password = "pw-never-logged-7391";
    const std::string wrongPassword = "pw-wrong-logged-never-5521";
    const std::string id = Ask(server, "LG02", {email, password, K("비밀회원"), "ANY"});
    ASSERT_EQ(id.size(), 32u) << id;
    EXPECT_EQ(Ask(server, "LG00", {email, password}).substr(0, 32), id);
    EXPECT_EQ(Ask(server, "LG00", {email, wrongPassword}),
              std::string("0") + net::FIELD_SEP + "ERROR_NONE");
    const std::string log = logged.StopAndReadLog();

    // What happened is there, each event on its own line.
    for (const char* event :
         {"seeding", "seeded", "pushed", "push_refused", "joined", "login", "login_failed"})
        EXPECT_NE(log.find(std::string("event=") + event + " "), std::string::npos) << event << "\n"
                                                                                    << log;
    // The same member shows as the same stand-in, and the same token too.
    EXPECT_FALSE(FieldOf(log, "joined", "member").empty()) << log;
    EXPECT_EQ(FieldOf(log, "joined", "member"), FieldOf(log, "login", "member")) << log;
    EXPECT_FALSE(FieldOf(log, "pushed", "token").empty()) << log;
    EXPECT_NE(FieldOf(log, "pushed", "token"), FieldOf(log, "push_refused", "token")) << log;

    struct Secret {
        const char* what;
        std::string text;
    };
    const Secret secrets[] = {
        {"token", market.Token()},
        {"refused token", wrongToken},
        {"password", password},
        {"wrong password", wrongPassword},
        {"e-mail address", email},
        {"member id", id},
        {"member id's half", id.substr(8, 16)},
    };
    for (const Secret& s : secrets)
        EXPECT_EQ(log.find(s.text), std::string::npos) << "the " << s.what << " is in the log";
}

// A source file that cannot be read and a feed that cannot be reached are
// events naming the source, with the reason.
TEST(ServerLog, BrokenAndUnreachableFeedsAreEvents) {
    const auto sources =
        std::filesystem::temp_directory_path() / ("pelorind-sources-" + std::to_string(getpid()));
    std::filesystem::create_directories(sources);
    std::ofstream(sources / "broken.toml") << "market = \"깨진장터\"\nkind = \"csv\"\n";
    std::ofstream(sources / "away.toml")
        << "market = \"먼장터\"\nurl = \"http://127.0.0.1:1/feed.xml\"\nkind = \"rss\"\n"
           "interval = 60\ntimeout = 2\n";
    LoggedServer logged({"--sources", sources.string()});
    PelorindProcess& server = logged.Server();
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The first fetch runs at once; its failure is in the status soon after.
    for (int i = 0; i < 100; ++i) {
        const auto status = server.HttpGet("/admin/status");
        if (status && status->find("source away failing") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string log = logged.StopAndReadLog();
    std::filesystem::remove_all(sources);
    EXPECT_NE(log.find("event=source_unreadable source=broken.toml error="), std::string::npos)
        << log;
    EXPECT_NE(log.find("event=source_failed source=away error="), std::string::npos) << log;
}

} // namespace
} // namespace pelorin::test
