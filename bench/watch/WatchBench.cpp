// Market watch under load: 10,000 members with 5 saved searches each, the feeder adding 600
// listings a minute, and FD00 from 200 members every ten seconds.
//
// Prints
//   watch_match_vs_search: ratio X (ours A, reference B)
//     A = cost of matching one arriving listing against every saved search and
//         recording its hits; B = one plain SN00 search run to its end marker.
//   watch_fd00_p99: ratio X (ours A, reference B)
//     A = FD00 p99 latency under that load, the handler called in-process,
//         after the first seconds of the schedule (untimed);
//     B = the 10 ms goal.
//   watch_fd00_p99_vs_round_trip (PostgreSQL only): the same A against the p99 of the
//     simplest statement (SELECT 1) sent to the same database half-way
//     between two scans: what one visit to the database costs on this
//     machine under this load, the floor for anything that asks it once.
//   watch_fd00_loopback_p99: the same through the client link (TplSocket,
//     a new connection per exchange as the client makes) on loopback.
//
// PELORIN_BENCH_LISTINGS (default 200000) sets the world size and
// PELORIN_BENCH_SECONDS (default 20) the length of the load run.
// PELORIN_BENCH_DATABASE=postgres runs it all on PostgreSQL (a throw-away
// cluster; sessions and pending hits then live in the database), and the
// names printed end in "_postgres".

#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "server/app/Handlers.h"
#include "server/core/ServerContext.h"
#include "server/core/TcpServer.h"
#include "server/feed/Feeder.h"
#include "server/member/MemberService.h"
#include "server/search/Handlers.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"
#include "server/world/Storage.h"
#include "server/world/Vocabulary.h"
#include "support/PostgresCluster.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace pelorind;
using Clock = std::chrono::steady_clock;

constexpr int kMembers = 10000;
constexpr int kWatchesPerMember = 5;
constexpr int kScanningMembers = 200;
constexpr int kListingsPerMinute = 600;
constexpr double kFd00GoalMs = 10.0;
constexpr int kWarmUpSeconds = 5; // of the load schedule, untimed

bool OnPostgres() {
    const char* value = std::getenv("PELORIN_BENCH_DATABASE");
    return value != nullptr && std::string_view(value) == "postgres";
}

// The name of a printed measure, marked when it was taken on PostgreSQL.
std::string Name(const char* name) {
    return std::string(name) + (OnPostgres() ? "_postgres" : "");
}

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

class Sink : public ReplyWriter {
public:
    bool Send(std::string_view, std::string_view body) override {
        bytes += body.size();
        last.assign(body);
        return true;
    }
    std::size_t bytes = 0;
    std::string last;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

// Keywords a member would watch: product names, some with a model word.
std::vector<std::string> WatchKeywords() {
    std::vector<std::string> keywords;
    for (const auto& top : world::Categories()) {
        for (const auto& leaf : top.leaves) {
            for (const auto& product : leaf.products) {
                keywords.emplace_back(product.name);
                for (const auto& variant : product.variants) {
                    keywords.push_back(std::string(product.name) + " " + std::string(variant));
                }
            }
        }
    }
    return keywords;
}

// A plain search with the controls as they open: all categories, a week.
std::vector<std::string> PlainSearch(const std::string& keyword) {
    return {"0",     "0", "0", "",  "",  "",  "0", "0", "",  "",  "0",
            keyword, "3", "3", "3", "3", "3", "0", "7", "1", "0", "0"};
}

std::size_t CountRows(const std::string& body) {
    return body.empty() ? 0 : pelorin::net::SplitFields(body, pelorin::net::RECORD_SEP).size();
}

// Members and their saved searches, written straight into the tables (the
// handlers would only add ten thousand password hashes to the set-up time).
std::vector<std::string> StoreMembersAndWatches(ServerContext& context) {
    const auto keywords = WatchKeywords();
    std::mt19937 rng(7);
    std::vector<std::string> emails;
    auto db = context.Db();
    db->Transaction([&] {
        auto member = db->Prepare("INSERT INTO members(member_id, email, password_hash, name, "
                                  "created_at) VALUES(?, ?, 'x', 'bench', 0)");
        auto watch = db->Prepare(
            "INSERT INTO watches(member_id, group_id, sort_key, assigned_only, category1_id, "
            "category2_id, price_from, price_to, price_stated, keyword, dealing_kind, "
            "seller_kind, item_kind, safe_dealing_kind, login_kind, market_rank, search_term, "
            "the_cheat, created_at) VALUES(?, 0, ?, '0', '0', '0', ?, ?, '0', ?, '3', '3', '3', "
            "'3', '3', '0', '7', '1', 0)");
        for (int m = 0; m < kMembers; ++m) {
            const std::string id = "bench" + std::to_string(m);
            const std::string email = "member" + std::to_string(m) + "@bench.kr";
            member.Reset();
            member.BindAll(id, email).Run();
            emails.push_back(email);
            for (int w = 0; w < kWatchesPerMember; ++w) {
                const auto& keyword = keywords[rng() % keywords.size()];
                const bool priced = rng() % 3 == 0;
                watch.Reset();
                watch
                    .BindAll(id, w + 1, priced ? "10000" : "", priced ? "2000000" : "",
                             pelorin::Utf8ToCp949(keyword))
                    .Run();
            }
        }
    });
    return emails;
}

Request MakeRequest(const char* code, std::vector<std::string> fields) {
    Request request;
    request.version = "1.0.0.1506";
    request.code = code;
    request.fields = std::move(fields);
    request.peerAddress = "127.0.0.1";
    return request;
}

// Everything of the server lives in here, so that it has saved its state and
// closed its database before the folder goes.
int Run(const std::filesystem::path& dir) {
    const int listings = EnvInt("PELORIN_BENCH_LISTINGS", 200000);
    const int seconds = EnvInt("PELORIN_BENCH_SECONDS", 20);

    ServerConfig config;
    config.dataDir = dir;
    config.tcpPort = 0;
    config.listings = listings;
    config.httpPort = -1;
    if (OnPostgres()) {
        config.database = pelorin::test::PostgresCluster::Shared().NewDatabase();
    }
    ServerContext context(config);
    if (!PrepareStorage(context)) {
        return 1;
    }
    {
        HandlerRegistry schema;
        RegisterAllHandlers(schema, context); // creates the member and watch tables
    }
    const auto emails = StoreMembersAndWatches(context);

    // Handlers again over the stored watches: this is the start-up load.
    HandlerRegistry loaded;
    const auto loadStart = Clock::now();
    RegisterAllHandlers(loaded, context);
    const double loadMs = Ms(Clock::now() - loadStart);
    auto members = member::MemberService::For(context);
    for (int m = 0; m < kMembers; ++m) {
        members->Sessions().Open("bench" + std::to_string(m), "127.0.0.1");
    }
    const Handler& scan = *loaded.Find("FD00");

    // Reference: plain searches for the watched keywords.
    const auto keywords = WatchKeywords();
    std::vector<double> searchMs;
    std::size_t searchBytes = 0;
    for (int i = -5; i < 40; ++i) { // the first five warm the caches, untimed
        const auto& keyword = keywords[static_cast<std::size_t>(i + 5) * 37 % keywords.size()];
        Sink sink;
        const auto start = Clock::now();
        HandleSearch(MakeRequest("SN00", PlainSearch(pelorin::Utf8ToCp949(keyword))), sink,
                     context);
        if (i >= 0) {
            searchMs.push_back(Ms(Clock::now() - start));
            searchBytes += sink.bytes;
        }
    }
    double searchMean = 0;
    for (double ms : searchMs) {
        searchMean += ms;
    }
    searchMean /= static_cast<double>(searchMs.size());

    // Matching cost: stored listings handed to the arrival hooks again as if
    // they had just arrived (the feeder calls the same hooks after storing).
    std::vector<Listing> sample;
    {
        auto db = context.Db();
        auto rows = db->Prepare("SELECT listing_id FROM listings ORDER BY random() LIMIT 1000");
        std::vector<std::int64_t> ids;
        while (rows.Step()) {
            ids.push_back(rows.Int(0));
        }
        for (auto id : ids) {
            if (auto l = FindListing(*db, id)) {
                l->regTime = context.Now();
                sample.push_back(*l);
            }
        }
    }
    const auto matchStart = Clock::now();
    for (const auto& listing : sample) {
        context.PublishArrival(listing);
    }
    // With a shared database the hits are stored behind the arrivals, in
    // batches: that writing is part of the cost.
    context.FlushDeferred();
    const double matchMean = Ms(Clock::now() - matchStart) / static_cast<double>(sample.size());
    // Every member collects what matched, which also empties the queues.
    std::size_t hits = 0;
    for (const auto& email : emails) {
        Sink sink;
        scan(MakeRequest("FD00", {email}), sink, context);
        hits += CountRows(sink.last);
    }

    // Load: the feeder at 600 a minute while 200 members scan every ten seconds.
    Feeder feeder(context);
    feeder.SetRate(kListingsPerMinute);
    feeder.Start();
    // Half-way between two scans, the simplest statement there is goes to
    // the same database: the floor under anything that asks it once. The
    // first seconds of the schedule are not timed: they follow every
    // member's scan at once above, whose deleted hits the first scans of
    // each member step over (and mark) in the index.
    std::vector<double> fd00Ms;
    std::vector<double> roundTripMs;
    const auto interval = std::chrono::milliseconds(10000 / kScanningMembers);
    const auto timedFrom = Clock::now() + std::chrono::seconds(kWarmUpSeconds);
    const auto end = timedFrom + std::chrono::seconds(seconds);
    auto next = Clock::now();
    std::size_t rows = 0;
    for (int turn = 0; Clock::now() < end; ++turn) {
        if (Clock::now() < timedFrom) {
            fd00Ms.clear();
            roundTripMs.clear();
        }
        std::this_thread::sleep_until(next);
        next += interval;
        Sink sink;
        const auto start = Clock::now();
        scan(MakeRequest("FD00", {emails[static_cast<std::size_t>(turn % kScanningMembers)]}), sink,
             context);
        fd00Ms.push_back(Ms(Clock::now() - start));
        rows += CountRows(sink.last);

        std::this_thread::sleep_until(next - interval / 2);
        const auto probe = Clock::now();
        context.Db()->QueryInt("SELECT 1");
        roundTripMs.push_back(Ms(Clock::now() - probe));
    }

    // The same schedule once more through the client link on loopback.
    pelorin::cli::ScopedMemorySettings settings; // the client's port memory stays here
    TcpServer tcp(context, loaded);
    tcp.Start();
    pelorin::net::SetServerPortMapForTesting([port = tcp.Port()](int) { return port; });
    std::vector<double> loopbackMs;
    const auto loopbackEnd = Clock::now() + std::chrono::seconds(std::max(1, seconds / 2));
    next = Clock::now();
    for (int turn = 0; Clock::now() < loopbackEnd; ++turn) {
        std::this_thread::sleep_until(next);
        next += interval;
        pelorin::net::TplSocket socket("1.0.0.1506");
        std::string body;
        std::string code;
        const auto start = Clock::now();
        const bool ok =
            socket.Connect("127.0.0.1", 3000, 10000) &&
            socket.SendRequest(pelorin::net::BuildRequest(
                "", "FD00", {emails[static_cast<std::size_t>(turn % kScanningMembers)]})) &&
            socket.ReceiveReply(body, code);
        loopbackMs.push_back(Ms(Clock::now() - start));
        if (!ok) {
            std::fprintf(stderr, "FD00 over loopback failed: %d\n", socket.ErrorCode);
            return 1;
        }
        rows += CountRows(body);
    }
    tcp.Stop();
    feeder.Stop();

    const double p50 = Percentile(fd00Ms, 0.50);
    const double p99 = Percentile(fd00Ms, 0.99);
    std::printf("bench_watch (matching and the first FD00 run in-process, handlers called "
                "directly; the second FD00 run over TCP on loopback)\n");
    std::printf("  world %d listings; %d members x %d saved searches; start-up load %.0f ms\n",
                listings, kMembers, kWatchesPerMember, loadMs);
    std::printf("  %zu arriving listings matched %zu saved searches; plain search mean %.2f ms "
                "(p99 %.2f ms, %zu bytes of rows on average)\n",
                sample.size(), hits, searchMean, Percentile(searchMs, 0.99),
                searchBytes / searchMs.size());
    std::printf("  load run %d s in-process, after %d s of it untimed: %zu FD00 (p50 %.3f ms, p99 "
                "%.3f ms); then %zu FD00 "
                "over loopback (p50 %.3f ms); %zu rows delivered, %llu listings fed\n",
                seconds, kWarmUpSeconds, fd00Ms.size(), p50, p99, loopbackMs.size(),
                Percentile(loopbackMs, 0.50), rows,
                static_cast<unsigned long long>(feeder.Added()));
    std::printf("%s: ratio %.4f (ours %.3f ms per arriving listing, "
                "reference %.3f ms per plain search)\n",
                Name("watch_match_vs_search").c_str(), matchMean / searchMean, matchMean,
                searchMean);
    std::printf("%s: ratio %.4f (ours %.3f ms, reference %.1f ms goal)\n",
                Name("watch_fd00_p99").c_str(), p99 / kFd00GoalMs, p99, kFd00GoalMs);
    if (OnPostgres()) { // SQLite is no visit to another process
        const double roundTripP99 = Percentile(roundTripMs, 0.99);
        std::printf("%s: ratio %.4f (ours %.3f ms, reference %.3f ms p99 of one SELECT 1 to "
                    "the same database on the same schedule)\n",
                    Name("watch_fd00_p99_vs_round_trip").c_str(), p99 / roundTripP99, p99,
                    roundTripP99);
    }
    const double loopbackP99 = Percentile(loopbackMs, 0.99);
    std::printf("%s: ratio %.4f (ours %.3f ms over %zu exchanges with "
                "connect, reference %.1f ms goal)\n",
                Name("watch_fd00_loopback_p99").c_str(), loopbackP99 / kFd00GoalMs, loopbackP99,
                loopbackMs.size(), kFd00GoalMs);
    return 0;
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelorin-bench-watch-" + std::to_string(std::random_device{}()));
    const int result = Run(dir);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
