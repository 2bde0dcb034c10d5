// POST /ingest/v1/listings against the real pelorind: a market pushes
// listings, members find them by searching and by `pelorin-cli watch
// follow`, exactly once; updates, sales and hostile bodies.
#include "cli/Commands.h"
#include "cli/MemberCommands.h"
#include "cli/MemorySettings.h"
#include "support/CliFollower.h"
#include "support/MarketPush.h"
#include "support/PostgresCluster.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace pelorin::test {
namespace {

using Json = nlohmann::json;

// Parses each reply line; with exceptions off, a malformed line becomes a discarded value rather
// than throwing.
std::vector<Json> Replies(const PushReply& reply) {
    std::vector<Json> out;
    for (const std::string& line : reply.lines) {
        out.push_back(Json::parse(line, nullptr, false));
    }
    return out;
}

// Builds one newline-terminated JSON line with the id, subject, a URL made from the id and a fixed
// posting time. The extra fields follow these, and the newline lets several listings be
// concatenated into one body.
std::string Listing(const std::string& id, const std::string& subject,
                    std::vector<JsonField> more = {}) {
    std::vector<JsonField> fields = {{"id", id},
                                     {"subject", subject},
                                     {"url", "https://market.test/item/" + id},
                                     {"posted", "2026-12-13T09:30:00+09:00"}};
    fields.insert(fields.end(), more.begin(), more.end());
    return JsonLine(fields) + "\n";
}

// server_ and market_ are static and shared by the suite; email_ is an ordinary member, so the
// fresh fixture object each test gets draws its own address.
class PushTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before the server starts so the child process inherits it.
        setenv("PELORIND_ARGON2", "min", 1);
        PelorindProcess::Options options;
        options.listings = 300;
        server_ = std::make_unique<PelorindProcess>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
        // The market is created only after the server has started, and on that server.
        market_ = std::make_unique<MarketPush>(*server_, "푸시시험장터");
    }
    static void TearDownTestSuite() {
        // Market before server, the reverse of the setup order.
        market_.reset();
        server_.reset();
    }

    // pelorin-cli run to the end; its standard output.
    static std::string Cli(const std::vector<std::string>& args) {
        QProcess cli;
        cli.start(QString::fromStdString(CliPath()), QtArgs(args));
        // Waits up to 30 s; whatever reached standard output by then is returned.
        cli.waitForFinished(30000);
        return cli.readAllStandardOutput().toStdString();
    }
    static std::string CliPath() {
        return std::string(std::getenv("PELORIN_BUILD_DIR")) + "/src/cli/pelorin-cli";
    }
    static QStringList QtArgs(const std::vector<std::string>& args) {
        QStringList list;
        for (const std::string& a : args) {
            list << QString::fromStdString(a);
        }
        return list;
    }
    static std::string ServerAddress() {
        return server_->host + ":" + std::to_string(server_->tcpPort);
    }
    // The search's rows for a keyword, as JSON.
    static std::vector<Json> Search(const std::string& keyword) {
        std::vector<Json> rows;
        std::istringstream in(Cli({"search", keyword, "--json", "--server", ServerAddress()}));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                rows.push_back(Json::parse(line, nullptr, false));
            }
        }
        return rows;
    }

    // Appends the test's member address and the server, so every member command runs as the same
    // account.
    std::vector<std::string> Member(std::vector<std::string> args) const {
        args.insert(args.end(), {"--email", email_, "--server", ServerAddress()});
        return args;
    }
    // Runs in process with the password from the environment; a nonzero status is a fatal failure
    // that ends only this helper, not the calling test.
    void MemberCommand(const std::vector<std::string>& args) const {
        setenv("PELORIN_PASSWORD", "pw1234", 1);
        cli::ScopedMemorySettings settings;
        std::ostringstream out, err;
        const int status = args[0] == "watch"
                               ? cli::RunWatchCommand(Member(args), nullptr, out, err)
                               : cli::RunMemberCommand(Member(args), nullptr, out, err);
        ASSERT_EQ(status, 0) << err.str();
    }

    static std::unique_ptr<PelorindProcess> server_;
    static std::unique_ptr<MarketPush> market_;
    std::string email_ = "push-" + std::to_string(std::rand()) + "@pelorin.test";
};
std::unique_ptr<PelorindProcess> PushTest::server_;
std::unique_ptr<MarketPush> PushTest::market_;

using Follower = CliFollower;

// One QCoreApplication, made on the first call and kept to the end of the program, for the
// QProcess-based helpers and followers.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "server_ingest_push";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST_F(PushTest, PushedListingIsFoundFollowedOnceUpdatedAndSold) {
    App();
    MemberCommand({"account", "join", "--name", "pusher"});
    MemberCommand({"watch", "add", "반딧불랜턴"});

    // A hit the member has not taken yet goes when its listing is sold.
    const PushReply early = market_->Push(Listing("e2e-0", "[판매] 반딧불랜턴 구형 1만원"));
    ASSERT_EQ(early.status, 200) << early.body;
    ASSERT_EQ(Replies(early)[0]["result"], "stored") << early.body;
    // A line with only an id and a status changes the listing already stored under that id, so the
    // reply says updated.
    const PushReply soldEarly =
        market_->Push(JsonLine({{"id", "e2e-0"}, {"status", "sold"}}) + "\n");
    ASSERT_EQ(Replies(soldEarly)[0]["result"], "updated") << soldEarly.body;

    // The follower starts only after e2e-0 was sold, so that listing must never reach it.
    Follower follow(CliPath(), QtArgs(Member({"watch", "follow", "--json", "--period", "1"})));
    follow.ReadFor(std::chrono::milliseconds(2500)); // logged in, first scans done

    // Two listings in one body are answered line by line, in order; 3만5천원 reads as 35,000, and the
    // second, a buy post, is refused.
    const std::string body = Listing("e2e-1", "[판매] 반딧불랜턴 캠핑용 3만5천원") +
                             Listing("e2e-2", "반딧불랜턴 삽니다");
    const PushReply pushed = market_->Push(body);
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    const auto replies = Replies(pushed);
    ASSERT_EQ(replies.size(), 2u) << pushed.body;
    EXPECT_EQ(replies[0]["result"], "stored");
    EXPECT_EQ(replies[1]["result"], "refused"); // a buy post
    // The id from the reply is what search and the follower report as LinkID.
    const long long listingId = replies[0]["listing"].get<long long>();

    auto rows = Search("반딧불랜턴");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["LinkID"], listingId);
    EXPECT_EQ(rows[0]["Price"], 35000);
    EXPECT_EQ(rows[0]["MarketName"], "푸시시험장터");
    EXPECT_EQ(rows[0]["ItemURL"], "https://market.test/item/e2e-1");

    // The same body again changes nothing.
    const auto replayed = Replies(market_->Push(body));
    ASSERT_EQ(replayed.size(), 2u);
    EXPECT_EQ(replayed[0]["result"], "unchanged");

    // A lower price updates the listing in place; no second alert.
    const auto cheaper =
        Replies(market_->Push(Listing("e2e-1", "[판매] 반딧불랜턴 캠핑용 3만원 (가격내림)")));
    // 3만원 reads as 30,000, and the listing keeps its id.
    EXPECT_EQ(cheaper[0]["result"], "updated");
    EXPECT_EQ(cheaper[0]["listing"], listingId);
    rows = Search("반딧불랜턴");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Price"], 30000);

    // One line: e2e-0 was sold before the follower started, e2e-2 was refused, and the price drop
    // sent nothing new.
    const auto& lines = follow.ReadFor(std::chrono::seconds(6));
    ASSERT_EQ(lines.size(), 1u) << "exactly the one pushed listing on sale, once";
    EXPECT_EQ(lines[0]["LinkID"], listingId);

    // Sold: out of the results.
    const auto sold =
        Replies(market_->Push(JsonLine({{"id", "e2e-1"}, {"status", "sold"}}) + "\n"));
    // After the sale, search is empty and the follower's count stays at one, so a sale sends no
    // alert.
    EXPECT_EQ(sold[0]["result"], "updated");
    EXPECT_TRUE(Search("반딧불랜턴").empty());
    EXPECT_EQ(follow.ReadFor(std::chrono::seconds(2)).size(), 1u);
}

// Each non-blank line gets its own answer, in order, and a refused line never stops the lines
// after it. The shared good line is stored the first time and unchanged every later time, which is
// why later cases expect unchanged.
TEST_F(PushTest, BadInputIsRefusedLineByLineAndKeepsTheRest) {
    const std::string good = Listing("bad-ok", "원목 식탁 정리합니다 12만원");
    // The subject is padded with 17 × 1024 = 17,408 bytes so the line runs past the length limit.
    const std::string longLine = Listing("bad-long", "의자 " + std::string(17 * 1024, 'x'));
    // The invalid UTF-8 case is refused with the JSON reason, and blank lines, even ones with a
    // carriage return or spaces, get no answer at all.
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> results; // per non-blank line
        std::string reason;               // in the first refusal
    } cases[] = {
        {"malformed JSON",
         "{\"id\": \"x\", \"subject\": \n" + good,
         {"refused", "stored"},
         "not JSON"},
        {"not an object", "[1,2,3]\n" + good, {"refused", "unchanged"}, "one JSON object"},
        {"invalid UTF-8",
         "{\"id\":\"u\",\"subject\":\"\xff\xfe\",\"url\":\"https://a.test/\"}\n",
         {"refused"},
         "not JSON"},
        {"over-long line", longLine + good, {"refused", "unchanged"}, "line longer than"},
        {"no url",
         JsonLine({{"id", "bad-nourl"}, {"subject", "의자 팝니다"}}) + "\n",
         {"refused"},
         "url"},
        {"script address",
         JsonLine({{"id", "bad-js"}, {"subject", "의자"}, {"url", "javascript:alert(1)"}}) + "\n",
         {"refused"},
         "url"},
        {"wrong status", Listing("bad-st", "의자", {{"status", "gone"}}), {"refused"}, "status"},
        {"wrong date", Listing("bad-dt", "의자", {{"posted", "yesterday"}}), {"refused"}, "posted"},
        {"price of another type",
         Listing("bad-pr", "의자", {{"price", "[1]", true}}),
         {"refused"},
         "price"},
        {"negative price",
         Listing("bad-neg", "의자", {{"price", "-5", true}}),
         {"refused"},
         "price"},
        {"blank lines are no listings", "\n\r\n  \n" + good, {"unchanged"}, ""},
    };
    for (const Case& c : cases) {
        const PushReply reply = market_->Push(c.body);
        ASSERT_EQ(reply.status, 200) << c.what << ": " << reply.body;
        const auto replies = Replies(reply);
        ASSERT_EQ(replies.size(), c.results.size()) << c.what << ": " << reply.body;
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i]["result"], c.results[i]) << c.what << ": " << reply.body;
        }
        // Only cases with a reason check it, and only in the first reply.
        if (!c.reason.empty()) {
            EXPECT_NE(replies[0]["reason"].get<std::string>().find(c.reason), std::string::npos)
                << c.what << ": " << reply.body;
        }
    }
    // Markup in a subject is text: stored and given back as sent.
    const std::string script = "<script>alert('장터')</script> 반짝등 팝니다 2만원";
    const auto stored = Replies(market_->Push(Listing("bad-html", script)));
    ASSERT_EQ(stored[0]["result"], "stored");
    const auto rows = Search("반짝등");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Subject"], script);
}

TEST_F(PushTest, TokensAndLimits) {
    const std::string body = Listing("tok-1", "닌텐도 스위치 25만원");
    struct Case {
        const char* what;
        std::string token;
        int status;
    } cases[] = {
        {"no token", "", 401},
        {"wrong token", "plm_" + std::string(64, '0'), 401},
        {"token of another form", "Basic abc", 401},
    };
    // Each bad token gets 401 and a body that mentions the token.
    for (const Case& c : cases) {
        const PushReply reply = market_->PushWith(c.token, body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        EXPECT_NE(reply.body.find("token"), std::string::npos) << c.what << ": " << reply.body;
    }

    // A revoked token stops working; a new one works; listings stay.
    MarketPush other(*server_, "토큰시험장터");
    ASSERT_EQ(Replies(other.Push(body))[0]["result"], "stored");
    other.RevokeTokens();
    EXPECT_EQ(other.Push(body).status, 401);
    const std::string fresh = other.NewToken();
    // unchanged, not stored: the listing pushed before the revocation is still there.
    EXPECT_EQ(Replies(other.PushWith(fresh, body))[0]["result"], "unchanged");

    // Too large a body, too many lines: nothing is read.
    EXPECT_EQ(other.PushWith(fresh, std::string(4 * 1024 * 1024 + 1, ' ')).status, 413);
    std::string many;
    for (int i = 0; i < 1001; ++i) {
        many += Listing("many-" + std::to_string(i), "책장 1만원");
    }
    // 1001 listings is one line over; the status is 413, and the search below shows none of them
    // were stored.
    const PushReply tooMany = other.PushWith(fresh, many);
    EXPECT_EQ(tooMany.status, 413) << tooMany.body;
    for (const Json& row : Search("책장")) {
        EXPECT_NE(row["MarketName"], "토큰시험장터") << row;
    }

    // Requests per token and minute: the 61st waits.
    int status = 200;
    PushReply last;
    // Pushes until the first status other than 200, at most 70 times, keeping the last reply for
    // its Retry-After header.
    for (int i = 0; i < 70 && status == 200; ++i) {
        last = other.PushWith(fresh, body);
        status = last.status;
    }
    EXPECT_EQ(status, 429);
    // Retry-After must name 1 to 60 seconds; atoi yields 0 for an empty or missing header, which
    // fails the first bound.
    const int retryAfter = std::atoi(last.retryAfter.c_str());
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 60);
    // Another market's token is not held up.
    EXPECT_EQ(market_->Push(body).status, 200);
}

// Two nodes over one PostgreSQL database: a listing pushed to node B
// reaches a member who follows on node A, once.
TEST(PushOnTwoNodes, PushedOnOneNodeFollowedOnTheOtherOnce) {
    App();
    setenv("PELORIND_ARGON2", "min", 1);
    // Each call gives a new database in the shared cluster, so this test starts empty.
    const std::string uri = PostgresCluster::Shared().NewDatabase();
    PelorindProcess::Options options;
    options.listings = 300;
    options.extraArgs = {"--database", uri};
    // Same options, so both nodes use that one database.
    PelorindProcess a(options), b(options);
    std::string error;
    ASSERT_TRUE(a.Start(error)) << error;
    ASSERT_TRUE(b.Start(error)) << error;
    const std::string email = "nodes-" + std::to_string(std::rand()) + "@pelorin.test";
    // Every member command and the follower talk to node A only.
    const std::string onA = a.host + ":" + std::to_string(a.tcpPort);
    auto member = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--email", email, "--server", onA});
        setenv("PELORIN_PASSWORD", "pw1234", 1);
        cli::ScopedMemorySettings settings;
        std::ostringstream out, err;
        const int status = args[0] == "watch" ? cli::RunWatchCommand(args, nullptr, out, err)
                                              : cli::RunMemberCommand(args, nullptr, out, err);
        EXPECT_EQ(status, 0) << err.str();
    };
    member({"account", "join", "--name", "nodes"});
    member({"watch", "add", "노드랜턴"});
    // The follower is built from the same build-dir path CliPath uses, since this test has no
    // fixture.
    Follower follow(std::string(std::getenv("PELORIN_BUILD_DIR")) + "/src/cli/pelorin-cli",
                    QStringList{"watch", "follow", "--json", "--period", "1", "--email",
                                QString::fromStdString(email), "--server",
                                QString::fromStdString(onA)});
    follow.ReadFor(std::chrono::milliseconds(2500));

    // The market pushes to node B, so the alert has to cross from one node to the other through
    // the shared database.
    MarketPush market(b, "노드시험장터");
    const auto pushed = Replies(market.Push(Listing("n-1", "[판매] 노드랜턴 2만원")));
    ASSERT_EQ(pushed.size(), 1u);
    ASSERT_EQ(pushed[0]["result"], "stored");
    // Up to 15 s for the first line to arrive from the other node.
    const auto& lines = follow.ReadFor(std::chrono::seconds(15), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["LinkID"], pushed[0]["listing"]);
    // Three more seconds bring no second line.
    EXPECT_EQ(follow.ReadFor(std::chrono::seconds(3)).size(), 1u) << "once";
}

} // namespace
} // namespace pelorin::test
