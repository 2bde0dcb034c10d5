// The price history behind the row menu's dialog and `pelorin-cli history`:
// the points shown for a cluster (nonsense left out), their texts, and the
// answer of a real pelorind, of a server that does not know FC00, of one that
// sends junk and of no server at all.
#include "cli/Commands.h"
#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/net/TplSocket.h"
#include "core/search/PriceHistory.h"
#include "support/MarketPush.h"
#include "support/ScriptedPeer.h"

#include <QCoreApplication>
#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pelorin::search {
namespace {

using test::Step;
using Points = std::vector<std::pair<std::int64_t, std::int64_t>>;
// Fixed epoch seconds that the cases offset by a few seconds, so every point's time stays well
// after the year-2000 cut and keeps its order.
constexpr std::int64_t kT = 1'765'000'000; // 2025-12-06

// Builds the single QCoreApplication on the first call and returns it on later calls. argc and
// argv are static because Qt keeps referring to them for the application's whole lifetime.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_price_history";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Each case gives a cluster's History as (time, price) pairs, plus its current Price and
// FirstSeen, and lists the points expected. Change is the price minus that of the previous kept
// point, and 0 for the first; for example, 100000, 90000 and 95000 give changes 0, -10000 and
// +5000.
TEST(PriceHistory, PointsLeaveOutNonsenseAndCarryTheirChange) {
    const struct {
        const char* name;
        Points history;
        std::int64_t price, firstSeen;
        std::vector<PricePoint> points;
    } cases[] = {
        {"a drop and a rise",
         {{kT, 100'000}, {kT + 60, 90'000}, {kT + 120, 95'000}},
         95'000,
         kT,
         {{kT, 100'000, 0}, {kT + 60, 90'000, -10'000}, {kT + 120, 95'000, 5'000}}},
        {"no history: the latest price when first seen", {}, 30'000, kT, {{kT, 30'000, 0}}},
        {"no price at all shows nothing", {}, 0, kT, {}},
        {"a point without price or before 2000 is left out, the change skips it",
         {{kT, 50'000}, {kT + 1, 0}, {12, 7}, {kT + 2, 40'000}},
         40'000,
         kT,
         {{kT, 50'000, 0}, {kT + 2, 40'000, -10'000}}},
    };
    for (const auto& c : cases) {
        ListingCluster cluster;
        cluster.History = c.history;
        cluster.Price = c.price;
        cluster.FirstSeen = c.firstSeen;
        // With an empty History but a nonzero Price, the one point is Price at FirstSeen; with
        // Price 0 as well, there are no points. In the last case the price-0 point and the point
        // at second 12 drop out, so 40000 is compared with 50000 and gives -10000.
        const std::vector<PricePoint> points = PricePoints(cluster);
        // ASSERT stops the test at the first case with a wrong count, before the loop below
        // indexes c.points past its end.
        ASSERT_EQ(points.size(), c.points.size()) << c.name;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].At, c.points[i].At) << c.name;
            EXPECT_EQ(points[i].Price, c.points[i].Price) << c.name;
            EXPECT_EQ(points[i].Change, c.points[i].Change) << c.name;
        }
    }
}

// HistoryTime formats epoch seconds in Korean time, nine hours ahead of UTC, so second 0 reads
// 09:00 on 1970-01-01.
TEST(PriceHistory, TextsOfTimesAndChanges) {
    EXPECT_EQ(HistoryTime(0), "1970-01-01 09:00") << "Korean time";
    EXPECT_EQ(HistoryTime(kT), "2025-12-06 14:46");
    // PriceChangeText(change, before) gives the signed amount with thousands separators and 원,
    // then the change as a percentage of before, rounded to one decimal. For example, 5000 of
    // 120000 is 4.166…%, shown as +4.2%. A zero change gives an empty text, a zero before leaves
    // the percentage out, and the pair at the edge of the 64-bit range is expected with the amount
    // alone.
    const struct {
        std::int64_t change, before;
        const char* text; // UTF-8
    } cases[] = {
        {0, 100'000, ""},
        {-10'000, 100'000, "-10,000원 (-10.0%)"},
        {5'000, 120'000, "+5,000원 (+4.2%)"},
        {-1, 3, "-1원 (-33.3%)"},
        {1'500, 0, "+1,500원"},
        {-9'000'000'000'000'000'000, 9'000'000'000'000'000'000, "-9,000,000,000,000,000,000원"},
    };
    // The text comes back in code page 949 and is turned into UTF-8 to compare with the literals.
    for (const auto& c : cases)
        EXPECT_EQ(Cp949ToUtf8(PriceChangeText(c.change, c.before)), c.text) << c.text;
}

// Each case scripts a peer that expects one FC00 request carrying the listing number 17, answers
// with the given body and closes. FetchPriceHistory must turn each body into its own outcome
// rather than one general failure.
TEST(PriceHistory, ServersThatCannotTellGiveTheirOwnOutcome) {
    const struct {
        const char* name;
        std::string reply; // FC00's reply body; empty: no server on the port
        HistoryOutcome outcome;
    } cases[] = {
        {"a server without FC00", "ERRORUNKNOWN_REQUEST", HistoryOutcome::Unsupported},
        {"a refused request", "ERROR" + K("잘못된 요청입니다."), HistoryOutcome::Failed},
        {"a junk record",
         "17\x01"
         "x",
         HistoryOutcome::Failed},
        {"no record for the listing", "", HistoryOutcome::NotInCluster},
    };
    for (const auto& c : cases) {
        // The peer checks the request before it replies, so a client that sent other fields would
        // show up in Failures.
        test::ScriptedPeer peer({{Step::ExpectRequest("FC00", std::vector<std::string>{"17"}),
                                  Step::SendReply("FC00", c.reply), Step::Close()}});
        // The constructor takes a version string, the same argument the end-to-end tests fill with
        // PELORIN_VERSION.
        net::TplSocket socket("1.0.0.0");
        ASSERT_TRUE(socket.ConnectTo("127.0.0.1", peer.Port(), 3000, 3000));
        const PriceHistoryReply reply = FetchPriceHistory(socket, 17);
        EXPECT_EQ(reply.Outcome, c.outcome) << c.name;
        // Only NotInCluster comes back without an error text; an unknown request, a refusal or an
        // unreadable record each carry one for the caller to show.
        EXPECT_EQ(reply.Error.empty(), c.outcome == HistoryOutcome::NotInCluster) << c.name;
        // These check the peer's side: that its script ran through and that every expected request
        // matched.
        EXPECT_TRUE(peer.Wait()) << c.name;
        EXPECT_TRUE(peer.Failures().empty()) << c.name;
    }
}

// One pelorind process is shared by every test in the suite. SetUpTestSuite starts it and stores
// the listings these tests read, and TearDownTestSuite deletes it.
class PriceHistoryServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Called only so the QCoreApplication exists before the server and the later fetches are
        // used.
        App();
        test::PelorindProcess::Options options;
        options.listings = 300;
        server_ = new test::PelorindProcess(options);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
        // One stove on two markets, then again on the first, 10 % cheaper.
        ASSERT_TRUE(test::PushToMarkets(*server_, {"이력캠핑장터", "이력중고나라"},
                                        {"stove-", "은하수버너 팝니다", "stove_kim", "100000"}));
        // The second push puts the listing on the first market only, at 90000. The cluster then
        // spans two markets with a history from 100000 down to 90000, and the search in the next
        // test finds three rows in all.
        ASSERT_TRUE(test::PushToMarkets(*server_, {"이력캠핑장터"},
                                        {"stove2-", "[끌올] 은하수버너 팝니다", "stove_kim",
                                         "90000", "2026-12-13T10:30:00+09:00"}));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // Gives host:port of the running server, in the form --server takes.
    static std::string Address() { return server_->host + ":" + std::to_string(server_->tcpPort); }
    // pelorin-cli with its output; status receives the exit status.
    static std::string Cli(std::vector<std::string> args, int& status, std::string* error = {}) {
        // A --server given by the case wins; otherwise the suite's server is added, which lets the
        // failure cases point at a port with no server.
        if (std::find(args.begin(), args.end(), "--server") == args.end())
            args.insert(args.end(), {"--server", Address()});
        const cli::ParsedCommandLine p = cli::ParseCommandLine(args, nullptr);
        // Every command line this helper runs must parse; usage errors are checked separately with
        // ParseCommandLine alone.
        EXPECT_EQ(p.error, "");
        // Settings live in memory for the length of this call only.
        cli::ScopedMemorySettings settings;
        std::ostringstream out, err;
        // The history command goes to RunHistoryCommand and any other parsed command to the search
        // runner. Both write to the string streams and return the exit status.
        status = p.options.command == cli::Command::History
                     ? cli::RunHistoryCommand(p.options, out, err)
                     : cli::RunSearchCommand(p.options, out, err);
        // Standard error is handed back only when the caller passes somewhere to put it.
        if (error)
            *error = err.str();
        return out.str();
    }
    // inline lets the static pointer be defined inside the class; it is null outside the suite's
    // setup and teardown.
    static inline test::PelorindProcess* server_ = nullptr;
};

// Reads the three listing numbers from the JSON search output. It then fetches the history of the
// first one both directly and through the CLI, expecting 100000 first and 90000 last with a change
// of -10000.
TEST_F(PriceHistoryServer, TheItemsPricesComeFromTheServerAndTheCli) {
    int status = -1;
    std::istringstream rows(Cli({"search", "은하수버너", "--json"}, status));
    ASSERT_EQ(status, 0);
    std::vector<std::int64_t> ids;
    for (std::string line; std::getline(rows, line);)
        ids.push_back(nlohmann::json::parse(line)["LinkID"].get<std::int64_t>());
    ASSERT_EQ(ids.size(), 3U);

    cli::ScopedMemorySettings settings;
    // FetchPriceHistory is given only the host here, so the port comes from the ServerPort setting
    // written into the scoped in-memory store.
    WriteSettingInteger("ServerPort", server_->tcpPort);
    const PriceHistoryReply reply = FetchPriceHistory(server_->host, "1.0.0.0", ids.front());
    ASSERT_EQ(reply.Outcome, HistoryOutcome::Found) << reply.Error;
    EXPECT_EQ(reply.Cluster.Markets, 2);
    const std::vector<PricePoint> points = PricePoints(reply.Cluster);
    // There must be at least two points, since the cluster holds the first price and the cheaper
    // repost.
    ASSERT_GE(points.size(), 2U);
    EXPECT_EQ(points.front().Price, 100'000);
    EXPECT_EQ(points.back().Price, 90'000);
    EXPECT_EQ(points.back().Change, -10'000);

    // The same from the terminal, as lines and as JSON.
    const std::string id = std::to_string(ids.front());
    std::istringstream lines(Cli({"history", id}, status));
    EXPECT_EQ(status, 0);
    std::string header, first, last;
    std::getline(lines, header);
    EXPECT_EQ(header, "date\ttime\tprice\tchange");
    for (std::string line; std::getline(lines, line);)
        (first.empty() ? first : last) = line;
    // Price and change are the last two tab-separated columns, so the match includes the tab
    // before the price.
    EXPECT_NE(first.find("\t100000\t0"), std::string::npos) << first;
    EXPECT_NE(last.find("\t90000\t-10000"), std::string::npos) << last;
    const auto json = nlohmann::json::parse(Cli({"history", id, "--json"}, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(json["LinkID"], ids.front());
    EXPECT_EQ(json["Markets"], 2);
    EXPECT_EQ(json["Seller"]["Handle"], "stove_kim");
    EXPECT_EQ(json["History"].back()["Price"], 90'000);
    EXPECT_EQ(json["History"].back()["Change"], -10'000);
}

// Each case must print nothing on standard output, return its own exit status and give the reason
// on standard error. Listing 999999999 belongs to no cluster on the test server, and port 1 on
// loopback has no server.
TEST_F(PriceHistoryServer, TheCliSaysWhyThereIsNoHistory) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {"a listing in no cluster",
         {"history", "999999999"},
         cli::EXIT_NO_HISTORY,
         "no price history"},
        {"no server on the port",
         {"history", "5", "--server", "127.0.0.1:1"},
         cli::EXIT_CONNECTION_FAILED,
         "could not be read"},
    };
    for (const auto& c : cases) {
        int status = -1;
        std::string error;
        EXPECT_EQ(Cli(c.args, status, &error), "") << c.name;
        EXPECT_EQ(status, c.status) << c.name << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    const struct {
        std::vector<std::string> args;
        const char* error;
    } usage[] = {
        {{"history"}, "history needs a LISTING_ID"},
        {{"history", "abc"}, "LISTING_ID must be a listing number"},
        {{"history", "-3"}, "LISTING_ID must be a listing number"},
        {{"history", "5", "6"}, "unexpected argument '6'"},
    };
    // Usage errors are caught while parsing, so these need no server: a missing, non-numeric or
    // negative LISTING_ID and an extra argument each give their own text.
    for (const auto& u : usage)
        EXPECT_EQ(cli::ParseCommandLine(u.args, nullptr).error, u.error);
}

} // namespace
} // namespace pelorin::search
