// Listings from real markets, end to end through the real pelorind.
//
// Prints
//   ingest_push_vs_bare_insert: ratio X (ours A, reference B)
//     A = listings per second pushed through POST /ingest/v1/listings in
//         bodies of 500 lines, with 200 saved searches for the matcher;
//     B = listings per second inserted and indexed straight into the same
//         database, 500 per transaction, nothing else.
//   ingest_feed_to_follow_p50, ingest_feed_to_follow_p99: ratio X (ours A, reference B)
//     A = seconds from a posting appearing on the fixture market's RSS feed
//         (fetched every 10 s) to its line from `pelorin-cli watch follow`
//         (scanning every 10 s); B = the goal, poll + scan period + 1 s.
//
// PELORIN_BENCH_POSTINGS (default 12) sets the number of postings timed.

#include "cli/Commands.h"
#include "cli/MemberCommands.h"
#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "server/core/ServerContext.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"
#include "support/FixtureMarket.h"
#include "support/MarketPush.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

using namespace pelorin;
using namespace pelorin::test;
using Clock = std::chrono::steady_clock;

namespace {

// The feed source written below sets interval, min_interval and max_interval all to this, so the
// market's RSS feed is fetched at a fixed 10 s and the latency goal stays fixed at 10 + 10 + 1 =
// 21 s.
constexpr int kPollSeconds = 10;
constexpr int kScanSeconds = 10;
// Both the push and the bare insert handle 10 batches of 500 listings, so each rate is 5000
// listings over the summed batch time.
constexpr int kBatch = 500;
constexpr int kBatches = 10;

std::string Cli() {
    return std::string(std::getenv("PELORIN_BUILD_DIR")) + "/src/cli/pelorin-cli";
}

// Runs a pelorin-cli account or watch command in this process, dispatched on the first argument.
// The password comes from the environment and the settings live in memory for the call. Output
// goes to streams that are then dropped, and callers ignore the result.
int Member(const std::vector<std::string>& args) {
    setenv("PELORIN_PASSWORD", "pw1234", 1);
    cli::ScopedMemorySettings settings;
    std::ostringstream out, err;
    return args[0] == "watch" ? cli::RunWatchCommand(args, nullptr, out, err)
                              : cli::RunMemberCommand(args, nullptr, out, err);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Pushed listings per second.
double PushRate(const PelorindProcess& server) {
    const std::string at = server.host + ":" + std::to_string(server.tcpPort);
    const char* words[] = {"텐트", "랜턴", "아이폰", "의자", "자전거"};
    // 40 members with 5 watches each gives the 200 saved searches. Each keyword is a word plus m %
    // 8, so there are at most 40 distinct keywords.
    for (int m = 0; m < 40; ++m) {
        const std::string email = "bench" + std::to_string(m) + "@pelorin.test";
        Member({"account", "join", "--name", "bench", "--email", email, "--server", at});
        for (const char* w : words) {
            Member({"watch", "add", std::string(w) + std::to_string(m % 8), "--email", email,
                    "--server", at});
        }
    }
    MarketPush market(server, "벤치장터");
    Clock::duration spent{};
    // Only the Push call is timed; building the body is left out.
    for (int b = 0; b < kBatches; ++b) {
        std::string body;
        for (int i = 0; i < kBatch; ++i) {
            const int n = b * kBatch + i;
            // Listing n uses words[n % 5] and n % 8, which together cycle through all 40 word and
            // digit pairs. For example n = 13 gives "의자5", the keyword that member 5 watches, so
            // every pushed subject hits some saved search.
            body += JsonLine(
                        {{"id", "p" + std::to_string(n)},
                         {"subject", "[판매] " + std::string(words[n % 5]) + std::to_string(n % 8) +
                                         " 상태 좋아요 " + std::to_string(1 + n % 90) + "만원"},
                         {"url", "https://bench.test/" + std::to_string(n)}}) +
                    "\n";
        }
        const auto start = Clock::now();
        const PushReply reply = market.Push(body);
        spent += Clock::now() - start;
        // A failed push returns 0, which makes the printed ratio 0.
        if (reply.status != 200) {
            std::fprintf(stderr, "push failed: %d %s\n", reply.status, reply.body.c_str());
            return 0;
        }
    }
    return kBatch * kBatches / Seconds(spent);
}

// Bare inserts per second into the same database.
double InsertRate(const PelorindProcess& server) {
    // Opens the database the running server uses, by taking the server's data folder and the value
    // after its --database argument. Stopping at i + 1 < size ensures a value follows; if the flag
    // appears twice, the last one wins.
    pelorind::ServerConfig config;
    config.dataDir = server.dataDir;
    for (std::size_t i = 0; i + 1 < server.storageArgs.size(); ++i) {
        if (server.storageArgs[i] == "--database") {
            config.database = server.storageArgs[i + 1];
        }
    }
    pelorind::ServerContext context(config);
    auto db = context.Db();
    Clock::duration spent{};
    for (int b = 0; b < kBatches; ++b) {
        const auto start = Clock::now();
        // One transaction per batch, with the commit inside the timed span, matching the 500-line
        // push bodies.
        db->Transaction([&] {
            // The next id is read once inside the transaction and then counted up locally for the
            // 500 rows.
            std::int64_t id = pelorind::NextListingId(*db);
            for (int i = 0; i < kBatch; ++i, ++id) {
                pelorind::Listing l;
                l.id = id;
                l.marketId = 1;
                const std::string subject = "[판매] 텐트" + std::to_string(i % 8) +
                                            " 상태 좋아요 " + std::to_string(1 + i % 90) + "만원";
                l.subject = K(subject);
                l.url = "https://bench.test/bare/" + std::to_string(id);
                l.priceText = K("10,000원");
                l.priceValue = 10000;
                l.regTime = context.Now();
                pelorind::InsertListing(*db, l, subject);
            }
        });
        spent += Clock::now() - start;
    }
    return kBatch * kBatches / Seconds(spent);
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

int Run() {
    // These are static because QCoreApplication holds on to argc and argv, so both must outlive
    // it.
    static int argc = 1;
    static char name[] = "bench_ingest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    setenv("PELORIND_ARGON2", "min", 1);
    FixtureMarket market;
    const auto sources = std::filesystem::temp_directory_path() /
                         ("pelorin-bench-ingest-" + std::to_string(::getpid()));
    std::filesystem::create_directories(sources);
    // Equal interval bounds and zero politeness keep the poll period at kPollSeconds.
    std::ofstream(sources / "rss.toml")
        << "market = \"벤치피드장터\"\nurl = \"" << market.Url("/rss.xml")
        << "\"\nkind = \"rss\"\ninterval = " << kPollSeconds << "\nmin_interval = " << kPollSeconds
        << "\nmax_interval = " << kPollSeconds << "\npoliteness = 0\n";
    PelorindProcess::Options options;
    options.listings = 20000;
    options.extraArgs = {"--sources", sources.string()};
    PelorindProcess server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "bench_ingest: %s\n", error.c_str());
        return 1;
    }

    const double pushed = PushRate(server);
    const double bare = InsertRate(server);
    std::printf("ingest_push_vs_bare_insert: ratio %.4f (ours %.0f listings/s through the push "
                "endpoint with 200 saved searches, reference %.0f listings/s bare inserts)\n",
                bare > 0 ? pushed / bare : 0.0, pushed, bare);
    std::fflush(stdout);

    // Posting -> follow line.
    const std::string at = server.host + ":" + std::to_string(server.tcpPort);
    const std::string email = "follow@pelorin.test";
    // The follower watches "측정랜턴", which appears in every timed posting subject below.
    Member({"account", "join", "--name", "follower", "--email", email, "--server", at});
    Member({"watch", "add", "측정랜턴", "--email", email, "--server", at});
    QProcess follow;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELORIN_PASSWORD", "pw1234");
    follow.setProcessEnvironment(env);
    // The follower runs as a separate process with --json, so each alert arrives as one JSON line
    // on its standard output.
    follow.start(QString::fromStdString(Cli()),
                 {"watch", "follow", "--json", "--period", QString::number(kScanSeconds), "--email",
                  QString::fromStdString(email), "--server", QString::fromStdString(at)});
    follow.waitForStarted(5000);
    const char* env_postings = std::getenv("PELORIN_BENCH_POSTINGS");
    const int postings = env_postings != nullptr ? std::max(2, std::atoi(env_postings)) : 12;
    std::vector<FixtureMarket::Posting> shown;
    std::map<std::string, Clock::time_point> postedAt;
    std::vector<double> latencies;
    std::string buffer;
    // Waits up to 100 ms for output and keeps any partial line in buffer until its newline
    // arrives. Each complete line's Subject is checked against every tag posted so far, and a
    // match records the seconds since that tag was posted.
    auto read = [&] {
        follow.waitForReadyRead(100);
        buffer += follow.readAllStandardOutput().toStdString();
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const auto line = nlohmann::json::parse(buffer.substr(0, end), nullptr, false);
            buffer.erase(0, end + 1);
            const std::string subject = line.value("Subject", "");
            for (const auto& [tag, when] : postedAt) {
                if (subject.find(tag) != std::string::npos) {
                    latencies.push_back(Seconds(Clock::now() - when));
                }
            }
        }
    };
    // One posting every 3.7 s, so postings fall at every phase of both periods.
    for (int i = 0; i < postings; ++i) {
        const std::string tag = "#" + std::to_string(1000 + i);
        // The newest posting goes first, and the feed keeps every earlier posting too.
        shown.insert(shown.begin(),
                     {"lat" + std::to_string(i), "[판매] 측정랜턴 " + tag + " 2만원"});
        market.SetPostings(FixtureMarket::Feed::Rss, shown);
        postedAt[tag] = Clock::now();
        // Reading continues throughout the 3.7 s gap, so a follow line is timed when it arrives
        // and not at the end.
        for (auto until = Clock::now() + std::chrono::milliseconds(3700); Clock::now() < until;) {
            read();
        }
    }
    // After the last posting, reading goes on until every posting has a latency or poll + scan +
    // 10 = 30 s pass, whichever comes first.
    for (auto until = Clock::now() + std::chrono::seconds(kPollSeconds + kScanSeconds + 10);
         latencies.size() < static_cast<std::size_t>(postings) && Clock::now() < until;) {
        read();
    }
    follow.terminate();
    follow.waitForFinished(10000);
    std::filesystem::remove_all(sources);
    // The lack of a single latency is treated as failure, which also keeps Percentile from seeing
    // an empty vector.
    if (latencies.empty()) {
        std::fprintf(stderr, "bench_ingest: no follow line came\n");
        return 1;
    }
    // The goal is 21 s, and the ratio is our percentile over it, so values below 1 meet the goal.
    const double goal = kPollSeconds + kScanSeconds + 1;
    for (const auto& [label, p] : {std::pair{"p50", 0.5}, std::pair{"p99", 0.99}}) {
        const double ours = Percentile(latencies, p);
        std::printf("ingest_feed_to_follow_%s: ratio %.4f (ours %.2f s over %zu of %d postings, "
                    "reference %.0f s goal: %d s feed poll + %d s scan + 1 s)\n",
                    label, ours / goal, ours, latencies.size(), postings, goal, kPollSeconds,
                    kScanSeconds);
    }
    return 0;
}

} // namespace

int main() {
    return Run();
}
