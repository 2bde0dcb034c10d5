// pelorind on PostgreSQL, measured in one run against the references that
// matter for running it:
//
//   pg_sn00_throughput: ratio X (ours A, reference B)
//     SN00 from 8 clients on loopback over the 200,000-listing world; A on
//     PostgreSQL (a throw-away cluster on this machine), B on SQLite; X is
//     B / A, our cost over the reference's (above 1: PostgreSQL is slower).
//     The best of three runs each, the two stores taking turns.
//   pg_sn00_cpu: ratio X (ours A, reference B)
//     the same searches counted in CPU time per search (this process, its
//     clients included, plus the database's server processes), median of
//     the three runs: on a busy machine the scheduler gives the many
//     processes of PostgreSQL a larger share than the threads of one
//     process, which the throughput alone does not show.
//   pg_sn00_last_page: ratio X (ours A, reference B)
//     mean time from sending SN00 to its end marker, PostgreSQL over SQLite.
//   pg_two_nodes_throughput: ratio X (ours A, reference B)
//     8 clients each running SN00 and FD00 in turn, spread over two nodes on
//     one PostgreSQL database (A) against all on one node (B); X = B / A.
//   pg_two_nodes_fd00_p99: ratio X (ours A, reference B)
//     FD00 p99 of that run, two nodes over one node.
//
// PELORIN_BENCH_LISTINGS (default 200000) sets the world size and
// PELORIN_BENCH_SECONDS (default 10) the length of each node run. Both
// nodes run in this process: on a machine of few cores a second node adds
// no cores, so the two-node ratio shows what sharing the database costs.
#include "SearchMix.h"
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/app/Handlers.h"
#include "server/core/ServerContext.h"
#include "server/core/TcpServer.h"
#include "server/feed/Feeder.h"
#include "server/member/MemberService.h"
#include "server/store/Database.h"
#include "server/world/Storage.h"
#include "support/PostgresCluster.h"
#include "support/WireClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace pelorind;
using Clock = std::chrono::steady_clock;
using pelorin::K;

constexpr int kClients = 8;
constexpr int kRounds = 2;
constexpr int kRuns = 3; // of the search mix on each store, alternating
constexpr int kMembers = 200;

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

using pelorin::bench::Percentile;

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

using pelorin::bench::QueryMix;

// One SN00 to its end marker; false when the exchange failed.
bool Search(pelorin::test::WireClient& c, const std::vector<std::string>& fields) {
    if (!c.SendRequest("SN00", fields)) {
        return false;
    }
    while (auto reply = c.Receive()) {
        if (reply->body == "_PLEND_" || reply->body == "DENYKEYWORD") {
            return true;
        }
        if (pelorin::net::IsErrorBody(reply->body)) {
            return false;
        }
    }
    return false;
}

struct Node {
    std::unique_ptr<ServerContext> context;
    std::unique_ptr<HandlerRegistry> registry;
    std::unique_ptr<TcpServer> tcp;
};

Node StartNode(const std::filesystem::path& dir, const std::string& database, int listings) {
    ServerConfig config;
    config.dataDir = dir;
    config.database = database;
    config.tcpPort = 0;
    config.httpPort = -1;
    config.listings = listings;
    // The databases are compared: no search is answered from memory.
    config.searchCacheMb = 0;
    Node node;
    node.context = std::make_unique<ServerContext>(config);
    const auto start = Clock::now();
    if (!PrepareStorage(*node.context)) {
        std::exit(1);
    }
    std::fprintf(stderr, "  storage %s ready in %.1f s\n", database.empty() ? "sqlite" : "postgres",
                 Ms(Clock::now() - start) / 1000);
    node.registry = std::make_unique<HandlerRegistry>();
    RegisterAllHandlers(*node.registry, *node.context);
    node.tcp = std::make_unique<TcpServer>(*node.context, *node.registry);
    node.tcp->Start();
    return node;
}

struct SearchRun {
    double searchesPerSecond = 0;
    double lastPageMs = 0;
    double cpuMsPerSearch = 0;
};

SearchRun Best(const SearchRun& a, const SearchRun& b) {
    return a.searchesPerSecond >= b.searchesPerSecond ? a : b;
}

double TicksToMs(long long ticks) {
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time of this process (clients and servers alike), in ms.
double OwnCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// CPU time of the server processes of one PostgreSQL database (its
// connections, the pool's among them), in ms; 0 without a database.
double DatabaseCpuMs(const std::string& uri) {
    if (uri.empty()) {
        return 0;
    }
    const auto db = Database::Open({Backend::Postgres, uri});
    auto pids = db->Prepare("SELECT pid FROM pg_stat_activity WHERE datname = current_database()");
    long long ticks = 0;
    while (pids.Step()) {
        std::ifstream stat("/proc/" + std::to_string(pids.Int(0)) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i >= 14) { // utime, stime
                ticks += std::stoll(field);
            }
        }
    }
    return TicksToMs(ticks);
}

// The search mix from kClients clients; CPU counted here and, given a
// PostgreSQL database, in its server processes.
SearchRun RunSearches(int port, const std::vector<std::vector<std::string>>& mix,
                      const std::string& database = {}) {
    const double cpuBefore = OwnCpuMs() + DatabaseCpuMs(database);
    std::mutex mutex;
    std::vector<double> ends;
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int client = 0; client < kClients; ++client) {
        threads.emplace_back([&, client] {
            pelorin::test::WireClient c;
            if (!c.Connect("127.0.0.1", port, 60000)) {
                ++failed;
                return;
            }
            std::vector<double> mine;
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t q = 0; q < mix.size(); ++q) {
                    const auto t = Clock::now();
                    if (!Search(c, mix[(q + static_cast<std::size_t>(client)) % mix.size()])) {
                        ++failed;
                    }
                    mine.push_back(Ms(Clock::now() - t));
                }
            }
            std::lock_guard lock(mutex);
            ends.insert(ends.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    if (failed > 0) {
        std::fprintf(stderr, "%d searches failed\n", failed.load());
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuMs = OwnCpuMs() + DatabaseCpuMs(database) - cpuBefore;
    return {static_cast<double>(ends.size()) / seconds, Mean(ends),
            cpuMs / static_cast<double>(ends.size())};
}

// Members with five watches each and a session at 127.0.0.1, written
// straight into the tables.
std::vector<std::string> AddMembers(ServerContext& context) {
    const char* const keywords[] = {"아이폰", "의자", "노트북", "판매", "골프", "카메라"};
    std::vector<std::string> emails;
    auto db = context.Db();
    db->Transaction([&] {
        for (int m = 0; m < kMembers; ++m) {
            const std::string id = "bench" + std::to_string(m);
            emails.push_back("member" + std::to_string(m) + "@bench.kr");
            db->Cached("INSERT INTO members(member_id, email, password_hash, name, created_at) "
                       "VALUES(?, ?, 'x', 'bench', 0)")
                .BindAll(id, emails.back())
                .Run();
            for (int w = 0; w < 5; ++w) {
                db->Cached("INSERT INTO watches(member_id, group_id, sort_key, assigned_only, "
                           "category1_id, category2_id, price_from, price_to, price_stated, "
                           "keyword, dealing_kind, seller_kind, item_kind, safe_dealing_kind, "
                           "login_kind, market_rank, search_term, the_cheat, created_at) "
                           "VALUES(?, 0, ?, '0', '0', '0', '', '', '0', ?, '3', '3', '3', '3', "
                           "'3', '0', '7', '1', 0)")
                    .BindAll(id, w + 1, K(keywords[(m + w) % std::size(keywords)]))
                    .Run();
            }
        }
    });
    return emails;
}

struct MixedRun {
    double exchangesPerSecond = 0;
    double fd00P99 = 0;
};

// Every client: SN00, then FD00 for one of the members, for `seconds`,
// against the ports in turn.
MixedRun RunMixed(const std::vector<int>& ports, const std::vector<std::string>& emails,
                  int seconds) {
    const auto mix = QueryMix();
    std::mutex mutex;
    std::vector<double> fd00;
    std::atomic<std::size_t> exchanges{0};
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int client = 0; client < kClients; ++client) {
        threads.emplace_back([&, client] {
            pelorin::test::WireClient c;
            if (!c.Connect("127.0.0.1", ports[static_cast<std::size_t>(client) % ports.size()],
                           60000)) {
                std::exit(1);
            }
            std::vector<double> mine;
            for (std::size_t turn = 0; Clock::now() < end; ++turn) {
                Search(c, mix[(turn + static_cast<std::size_t>(client)) % mix.size()]);
                const auto t = Clock::now();
                c.SendRequest(
                    "FD00",
                    {emails[(turn * kClients + static_cast<std::size_t>(client)) % emails.size()]});
                if (!c.Receive()) {
                    std::exit(1);
                }
                mine.push_back(Ms(Clock::now() - t));
                exchanges += 2;
            }
            std::lock_guard lock(mutex);
            fd00.insert(fd00.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(exchanges.load()) / elapsed, Percentile(fd00, 0.99)};
}

int Run(const std::filesystem::path& dir) {
    const int listings = EnvInt("PELORIN_BENCH_LISTINGS", 200000);
    const int seconds = EnvInt("PELORIN_BENCH_SECONDS", 10);
    auto& cluster = pelorin::test::PostgresCluster::Shared();
    if (!cluster.Started()) {
        std::cerr << "no PostgreSQL cluster: " << cluster.Error() << "\n";
        return 1;
    }
    setenv("PELORIND_ARGON2", "min", 1);
    const std::string database = cluster.NewDatabase();
    const auto mix = QueryMix();

    // Both stores answer in turn, kRuns times each, and the best run of each
    // counts: on a machine shared with other work, a load that comes and
    // goes then weighs on both alike instead of on whichever ran during it.
    SearchRun sqlite;
    SearchRun pg;
    std::vector<double> sqliteCpu;
    std::vector<double> pgCpu;
    Node a = StartNode(dir / "a", database, listings);
    {
        Node node = StartNode(dir / "sqlite", "", listings);
        RunSearches(node.tcp->Port(), mix); // warm-up
        RunSearches(a.tcp->Port(), mix);
        for (int run = 0; run < kRuns; ++run) {
            const SearchRun s = RunSearches(node.tcp->Port(), mix);
            const SearchRun p = RunSearches(a.tcp->Port(), mix, database);
            sqliteCpu.push_back(s.cpuMsPerSearch);
            pgCpu.push_back(p.cpuMsPerSearch);
            sqlite = Best(sqlite, s);
            pg = Best(pg, p);
        }
        node.tcp->Stop();
    }

    const auto emails = AddMembers(*a.context);
    Node b = StartNode(dir / "b", database, listings); // loads the watches
    // Sessions live in the database: opened on A, they hold on B too.
    auto members = member::MemberService::For(*a.context);
    for (int m = 0; m < kMembers; ++m) {
        members->Sessions().Open("bench" + std::to_string(m), "127.0.0.1");
    }
    Feeder feeder(*a.context);
    feeder.SetRate(600);
    feeder.Start();
    const MixedRun one = RunMixed({a.tcp->Port()}, emails, seconds);
    const MixedRun two = RunMixed({a.tcp->Port(), b.tcp->Port()}, emails, seconds);
    feeder.Stop();
    b.tcp->Stop();
    a.tcp->Stop();

    std::printf("pelorind_postgres_bench: %d listings, %d clients; SN00 mix of %zu searches x %d "
                "rounds; node runs %d s of SN00 + FD00 with %d members x 5 watches, feeder "
                "600/min (%llu fed)\n",
                listings, kClients, mix.size(), kRounds, seconds, kMembers,
                static_cast<unsigned long long>(feeder.Added()));
    std::printf("pg_sn00_throughput: ratio %.2f (ours %.1f searches/s on PostgreSQL, reference "
                "%.1f searches/s on SQLite)\n",
                sqlite.searchesPerSecond / pg.searchesPerSecond, pg.searchesPerSecond,
                sqlite.searchesPerSecond);
    std::printf("pg_sn00_last_page: ratio %.2f (ours %.1f ms on PostgreSQL, reference %.1f ms "
                "on SQLite, mean time to the end marker)\n",
                pg.lastPageMs / sqlite.lastPageMs, pg.lastPageMs, sqlite.lastPageMs);
    std::printf("pg_sn00_cpu: ratio %.2f (ours %.2f ms CPU per search on PostgreSQL, this "
                "process and the database's, reference %.2f ms on SQLite; median of %d runs)\n",
                Percentile(pgCpu, 0.5) / Percentile(sqliteCpu, 0.5), Percentile(pgCpu, 0.5),
                Percentile(sqliteCpu, 0.5), kRuns);
    std::printf("pg_two_nodes_throughput: ratio %.2f (ours %.1f exchanges/s on two nodes, "
                "reference %.1f exchanges/s on one node)\n",
                one.exchangesPerSecond / two.exchangesPerSecond, two.exchangesPerSecond,
                one.exchangesPerSecond);
    std::printf("pg_two_nodes_fd00_p99: ratio %.2f (ours %.2f ms on two nodes, reference %.2f ms "
                "on one node)\n",
                two.fd00P99 / one.fd00P99, two.fd00P99, one.fd00P99);
    return 0;
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelorin-bench-pg-" + std::to_string(std::random_device{}()));
    const int result = Run(dir);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
