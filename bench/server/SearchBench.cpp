// SN00 through pelorind against the 200,000-listing sample world: 8 clients
// on loopback, each running the same mix of searches. The reference runs
// the same queries straight against SQLite from 8 threads, without the
// server (no framing, cipher, sockets or threads hand-over).
//
// Prints "name: ratio X (ours A, reference B)"; X is our cost over the
// reference's (1.25 means the server adds 25 %).
#include "SearchMix.h"
#include "core/common/Cp949.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"
#include "server/core/ServerContext.h"
#include "server/core/TcpServer.h"
#include "server/search/Register.h"
#include "server/search/ResultRow.h"
#include "server/search/SearchConditions.h"
#include "server/search/SearchQuery.h"
#include "server/world/Storage.h"
#include "support/WireClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using pelorin::K;

// 8 clients; PELORIN_BENCH_CLIENTS changes it (1 shows the bare latency).
const int kClients = [] {
    const char* text = std::getenv("PELORIN_BENCH_CLIENTS");
    const int n = text != nullptr ? std::atoi(text) : 8;
    return n > 0 && n <= 64 ? n : 8;
}();
constexpr int kRounds = 3; // each client runs the whole mix this often

struct Timing {
    double firstPageMs = 0;
    double endMs = 0;
};

using pelorin::bench::QueryMix;

using pelorin::bench::Percentile;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void CipherBothWays(const std::string& page) {
    const std::string plain = pelorin::net::DecipherPayload(pelorin::net::EncipherPayload(page));
    if (plain.size() != page.size()) {
        std::abort();
    }
}

// Runs fn(client, query) from kClients threads; returns wall seconds.
template <typename Fn> double RunConcurrently(const Fn& fn) {
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] { fn(c); });
    }
    for (auto& t : threads) {
        t.join();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Result {
    std::vector<Timing> timings;
    double seconds = 0;
    std::size_t rows = 0;
};

Result ThroughServer(const std::string& host, int port,
                     const std::vector<std::vector<std::string>>& mix) {
    Result result;
    std::mutex mutex;
    std::atomic<std::size_t> rows{0};
    result.seconds = RunConcurrently([&](int client) {
        pelorin::test::WireClient c;
        if (!c.Connect(host, port, 60000)) {
            std::cerr << "cannot connect\n";
            return;
        }
        std::vector<Timing> mine;
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t q = 0; q < mix.size(); ++q) {
                const auto& fields = mix[(q + static_cast<std::size_t>(client)) % mix.size()];
                const auto start = Clock::now();
                c.SendRequest("SN00", fields);
                Timing t;
                bool first = true;
                while (auto reply = c.Receive()) {
                    if (first) {
                        t.firstPageMs = Ms(Clock::now() - start);
                        first = false;
                    }
                    if (reply->body == "_PLEND_" || reply->body == "DENYKEYWORD" ||
                        pelorin::net::IsErrorBody(reply->body)) {
                        break;
                    }
                    if (reply->body != "_PLNONE_") {
                        rows += static_cast<std::size_t>(
                                    std::count(reply->body.begin(), reply->body.end(), '\x02')) +
                                1;
                    }
                }
                t.endMs = Ms(Clock::now() - start);
                mine.push_back(t);
            }
        }
        std::lock_guard lock(mutex);
        result.timings.insert(result.timings.end(), mine.begin(), mine.end());
    });
    result.rows = rows;
    return result;
}

// The same queries, straight against SQLite: parse, resolve categories, run
// the SQL, check the words, format every row (the work a reply needs). With
// cipher set, every page is also enciphered and deciphered, as the protocol
// requires of both ends: what is left between that and ours is what the
// server itself adds (sockets, framing, threads).
Result Reference(pelorind::ServerContext& context, const std::vector<std::vector<std::string>>& mix,
                 bool cipher) {
    Result result;
    std::mutex mutex;
    std::atomic<std::size_t> rows{0};
    const auto& config = context.Config();
    result.seconds = RunConcurrently([&](int client) {
        auto db = context.Db();
        std::vector<Timing> mine;
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t q = 0; q < mix.size(); ++q) {
                const auto& fields = mix[(q + static_cast<std::size_t>(client)) % mix.size()];
                const auto start = Clock::now();
                auto conditions = pelorind::ParseSearchConditions(fields);
                pelorind::ResolveCategories(*db, conditions);
                Timing t;
                std::size_t n = 0;
                std::string page;
                pelorind::RunSearch(*db, conditions, context.Now(),
                                    pelorind::MemberFilterFor(*db, conditions.memberKey),
                                    static_cast<std::size_t>(config.maxResults),
                                    [&](const pelorind::Listing& l) {
                                        if (!page.empty()) {
                                            page += '\x02';
                                        }
                                        page += pelorind::FormatResultRow(l);
                                        if (++n % static_cast<std::size_t>(config.pageSize) == 0) {
                                            if (cipher) {
                                                CipherBothWays(page);
                                            }
                                            page.clear();
                                        }
                                        if (n == static_cast<std::size_t>(config.pageSize)) {
                                            t.firstPageMs = Ms(Clock::now() - start);
                                        }
                                        return true;
                                    });
                if (cipher && !page.empty()) {
                    CipherBothWays(page);
                }
                if (n < static_cast<std::size_t>(config.pageSize)) {
                    t.firstPageMs = Ms(Clock::now() - start);
                }
                rows += n;
                t.endMs = Ms(Clock::now() - start);
                mine.push_back(t);
            }
        }
        std::lock_guard lock(mutex);
        result.timings.insert(result.timings.end(), mine.begin(), mine.end());
    });
    result.rows = rows;
    return result;
}

void Print(const char* name, double ours, double reference, const char* unit) {
    std::printf("%s: ratio %.2f (ours %.2f %s, reference %.2f %s)\n", name,
                reference > 0 ? ours / reference : 0.0, ours, unit, reference, unit);
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelorind-bench-" + std::to_string(std::random_device{}()));
    auto config = pelorin::bench::SearchServerConfig(dir);
    // PELORIN_BENCH_THREADS sets the handler pool (pelorind's --threads).
    if (const char* t = std::getenv("PELORIN_BENCH_THREADS"); t != nullptr && std::atoi(t) > 0) {
        config.handlerThreads = std::atoi(t);
    }
    config.minimumVersion = "1.0.0.0";
    int status = 0;
    {
        // The core handlers alone: a search names no member here.
        pelorind::ServerContext context(config);
        if (!pelorind::PrepareStorage(context)) {
            std::filesystem::remove_all(dir);
            return 1;
        }
        // One fixed "now" for both sides, so listing-age conditions agree.
        const std::int64_t now = context.Now();
        context.SetClock([now] { return now; });
        pelorind::HandlerRegistry registry;
        pelorind::RegisterCoreHandlers(registry, context);
        pelorind::TcpServer server(context, registry);
        server.Start();
        const auto mix = QueryMix();
        // Warm the page cache and the statement caches once, untimed.
        ThroughServer("127.0.0.1", server.Port(), mix);
        Reference(context, mix, false);

        // Alternate the two, three times each, and keep each side's best run:
        // the machine is shared, and the best run is the least disturbed.
        std::vector<Result> oursRuns;
        std::vector<Result> referenceRuns;
        std::vector<Result> cipheredRuns;
        for (int repeat = 0; repeat < 3; ++repeat) {
            oursRuns.push_back(ThroughServer("127.0.0.1", server.Port(), mix));
            referenceRuns.push_back(Reference(context, mix, false));
            cipheredRuns.push_back(Reference(context, mix, true));
        }
        auto fastest = [](const std::vector<Result>& runs) {
            return *std::min_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
                return a.seconds < b.seconds;
            });
        };
        const Result ours = fastest(oursRuns);
        const Result reference = fastest(referenceRuns);
        const Result ciphered = fastest(cipheredRuns);
        if (ours.rows != reference.rows) {
            std::cerr << "row counts differ: ours " << ours.rows << ", reference " << reference.rows
                      << "\n";
            status = 1;
        }
        auto column = [](const Result& r, double Timing::*field) {
            std::vector<double> v;
            for (const auto& t : r.timings) {
                v.push_back(t.*field);
            }
            return v;
        };
        const double oursRate = static_cast<double>(ours.timings.size()) / ours.seconds;
        const double refRate = static_cast<double>(reference.timings.size()) / reference.seconds;
        std::fprintf(stderr, "pelorind_search: %zu searches from %d clients, %zu rows per round\n",
                     ours.timings.size(), kClients, ours.rows / kRounds);
        // Cost per search: the inverse of searches per second.
        std::printf("sn00_throughput: ratio %.2f (ours %.1f searches/s, reference %.1f "
                    "searches/s)\n",
                    oursRate > 0 ? refRate / oursRate : 0.0, oursRate, refRate);
        const double cipheredRate = static_cast<double>(ciphered.timings.size()) / ciphered.seconds;
        std::printf("sn00_throughput_beyond_cipher: ratio %.2f (ours %.1f searches/s, reference "
                    "with the payload cipher of both ends %.1f searches/s)\n",
                    oursRate > 0 ? cipheredRate / oursRate : 0.0, oursRate, cipheredRate);
        for (const auto& [name, field, p] :
             {std::tuple{"sn00_first_page_p50", &Timing::firstPageMs, 0.5},
              std::tuple{"sn00_first_page_p99", &Timing::firstPageMs, 0.99},
              std::tuple{"sn00_plend_p50", &Timing::endMs, 0.5},
              std::tuple{"sn00_plend_p99", &Timing::endMs, 0.99}}) {
            Print(name, Percentile(column(ours, field), p), Percentile(column(reference, field), p),
                  "ms");
        }
        server.Stop();
    }
    std::filesystem::remove_all(dir);
    return status;
}
