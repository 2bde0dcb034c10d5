// SN00 on a realistic mix, with the hot-search cache: 8 clients on loopback
// draw keywords from a Zipf distribution (s = 1) over the sample world's
// product names, as a search log's keywords fall, while the feeder adds
// listings at 600 a minute. The reference runs the same searches straight
// against SQLite from 8 threads, without the server and without the cipher;
// the same mix through pelorind without the cache shows what the cache
// brings.
//
// Prints "name: ratio X (ours A, reference B)"; X is our cost over the
// reference's (below 1: cheaper than the bare database).
#include "SearchMix.h"
#include "core/common/Cp949.h"
#include "server/cache/Register.h"
#include "server/core/ServerContext.h"
#include "server/core/TcpServer.h"
#include "server/feed/Feeder.h"
#include "server/search/Register.h"
#include "server/search/ResultRow.h"
#include "server/search/SearchConditions.h"
#include "server/search/SearchQuery.h"
#include "server/world/Storage.h"
#include "server/world/Vocabulary.h"
#include "support/WireClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Fields = std::vector<std::string>;

// Each run makes 8 × 60 = 480 searches.
constexpr int kClients = 8;
constexpr int kSearchesPerClient = 60;
constexpr int kFeedPerMinute = 600;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The world's product names, most searched first (a fixed shuffle), each
// drawn with weight 1/rank; one search in eight adds an upper price bound.
std::vector<std::vector<Fields>> ZipfSearches(std::uint32_t seed) {
    // Names are sorted and deduplicated so each one gets a single rank. The seeded shuffle then
    // decides which name ranks first, so each seed ranks them differently.
    std::vector<std::string> names;
    for (const auto& top : pelorind::world::Categories()) {
        for (const auto& leaf : top.leaves) {
            for (const auto& product : leaf.products) {
                names.emplace_back(product.name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::mt19937 random(seed);
    std::shuffle(names.begin(), names.end(), random);
    std::vector<double> weights;
    // Weights of 1/rank: with three names they are 1, 0.5 and 0.333, so pick chooses them with
    // probabilities of about 0.545, 0.273 and 0.182.
    for (std::size_t rank = 1; rank <= names.size(); ++rank) {
        weights.push_back(1.0 / static_cast<double>(rank));
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    const char* bounds[] = {"100000", "300000", "500000"};
    std::vector<std::vector<Fields>> perClient(kClients);
    for (auto& searches : perClient) {
        for (int i = 0; i < kSearchesPerClient; ++i) {
            // Each search has 22 fields; index 11 takes the keyword and index 9 the optional upper
            // price bound.
            Fields f = {"0", "0", "0", "",  "",  "",  "1", "100", "",  "",  "0",
                        "",  "3", "3", "3", "3", "3", "0", "30",  "1", "0", "0"};
            f[11] = pelorin::K(names[pick(random)]);
            // Adds a bound to about one search in eight, chosen evenly from the three values.
            if (random() % 8 == 0) {
                f[9] = bounds[random() % 3];
            }
            searches.push_back(std::move(f));
        }
    }
    return perClient;
}

struct Run {
    double seconds = 0;
    std::size_t searches = 0;
    std::size_t rows = 0;
    std::vector<double> firstPageMs;
};

// Runs perClient once per client on its own thread and merges each result under the mutex. seconds
// is the wall time from before the first thread starts until all have joined. perClient must
// tolerate concurrent calls.
template <typename Fn> Run Concurrently(const Fn& perClient) {
    Run run;
    std::mutex mutex;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        // c is captured by value because the loop variable changes before the threads run.
        threads.emplace_back([&, c] {
            Run mine = perClient(c);
            std::lock_guard lock(mutex);
            run.searches += mine.searches;
            run.rows += mine.rows;
            run.firstPageMs.insert(run.firstPageMs.end(), mine.firstPageMs.begin(),
                                   mine.firstPageMs.end());
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

Run ThroughServer(int port, const std::vector<std::vector<Fields>>& searches) {
    return Concurrently([&](int client) {
        Run run;
        pelorin::test::WireClient c;
        // A failed connection logs and returns an empty run, which lowers the search count instead
        // of stopping the benchmark.
        if (!c.Connect("127.0.0.1", port, 60000)) {
            std::cerr << "cannot connect\n";
            return run;
        }
        for (const Fields& fields : searches[static_cast<std::size_t>(client)]) {
            const auto start = Clock::now();
            c.SendRequest("SN00", fields);
            bool first = true;
            // The first reply of any kind stamps the first page. The loop ends on _PLEND_, a body
            // starting with ERROR, DENYKEYWORD, or an empty Receive.
            while (auto reply = c.Receive()) {
                if (first) {
                    run.firstPageMs.push_back(Ms(Clock::now() - start));
                    first = false;
                }
                if (reply->body == "_PLEND_" || reply->body.rfind("ERROR", 0) == 0 ||
                    reply->body == "DENYKEYWORD") {
                    break;
                }
                if (reply->body != "_PLNONE_") {
                    // Rows are separators plus one, so a body with 99 0x02 bytes counts 100. A
                    // _PLNONE_ body carries no rows.
                    run.rows += static_cast<std::size_t>(
                                    std::count(reply->body.begin(), reply->body.end(), '\x02')) +
                                1;
                }
            }
            ++run.searches;
        }
        return run;
    });
}

// Parse, resolve the categories, run the SQL and format every row: the
// work a reply needs, without server, frames or cipher.
Run BareDatabase(pelorind::ServerContext& context,
                 const std::vector<std::vector<Fields>>& searches) {
    const auto& config = context.Config();
    return Concurrently([&](int client) {
        Run run;
        // Each thread takes its own database handle from the context.
        auto db = context.Db();
        for (const Fields& fields : searches[static_cast<std::size_t>(client)]) {
            const auto start = Clock::now();
            auto conditions = pelorind::ParseSearchConditions(fields);
            pelorind::ResolveCategories(*db, conditions);
            std::string page;
            std::size_t n = 0;
            pelorind::RunSearch(*db, conditions, context.Now(),
                                pelorind::MemberFilterFor(*db, conditions.memberKey),
                                static_cast<std::size_t>(config.maxResults),
                                [&](const pelorind::Listing& l) {
                                    page += pelorind::FormatResultRow(l);
                                    // The page buffer is cleared every pageSize rows, so pages are
                                    // built as a reply would be but never kept.
                                    if (++n % static_cast<std::size_t>(config.pageSize) == 0) {
                                        page.clear();
                                    }
                                    // The first page is timed when its last row is formatted.
                                    // Searches shorter than a page are timed after RunSearch
                                    // returns instead.
                                    if (n == static_cast<std::size_t>(config.pageSize)) {
                                        run.firstPageMs.push_back(Ms(Clock::now() - start));
                                    }
                                    // Returning true keeps RunSearch going up to maxResults.
                                    return true;
                                });
            if (n < static_cast<std::size_t>(config.pageSize)) {
                run.firstPageMs.push_back(Ms(Clock::now() - start));
            }
            run.rows += n;
            ++run.searches;
        }
        return run;
    });
}

double Rate(const Run& run) {
    // Searches per second, or 0 for a run with no measured time.
    return run.seconds > 0 ? static_cast<double>(run.searches) / run.seconds : 0.0;
}

double MetricValue(pelorind::ServerContext& context, const std::string& name) {
    std::istringstream in(context.Metrics().Text());
    for (std::string line; std::getline(in, line);) {
        // The space after the name keeps longer metric names that share the prefix from matching.
        // A missing metric reads as 0.
        if (line.rfind(name + " ", 0) == 0) {
            return std::stod(line.substr(name.size() + 1));
        }
    }
    return 0;
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelorind-hot-bench-" + std::to_string(std::random_device{}()));
    auto config = pelorin::bench::SearchServerConfig(dir);
    int status = 0;
    {
        pelorind::ServerContext context(config);
        if (!pelorind::PrepareStorage(context)) {
            std::filesystem::remove_all(dir);
            return 1;
        }
        // Both registries and servers share one context and database, as the bare reference does;
        // only the cached one has the cache handlers registered.
        pelorind::HandlerRegistry cached;
        pelorind::RegisterCoreHandlers(cached, context);
        pelorind::RegisterCacheHandlers(cached, context);
        pelorind::HandlerRegistry bare;
        pelorind::RegisterCoreHandlers(bare, context);
        pelorind::TcpServer withCache(context, cached);
        pelorind::TcpServer withoutCache(context, bare);
        withCache.Start();
        withoutCache.Start();
        pelorind::Feeder feeder(context);
        feeder.SetRate(kFeedPerMinute);
        // The feeder adds listings during every run, warm-up included, until it is stopped after
        // the timed rounds.
        feeder.Start();

        // Each side once untimed (page cache, statements, the search cache's
        // steady state), then alternately three times; each side's best run
        // counts, the machine being shared.
        ThroughServer(withCache.Port(), ZipfSearches(99));
        // Seed 99 differs from the timed seeds 1 to 3, so the timed searches cannot reuse warm-up
        // draws one for one.
        BareDatabase(context, ZipfSearches(99));
        std::vector<Run> ours, uncached, reference;
        // The counters are read after the warm-up, so only the timed rounds count. The uncached
        // server's searches are counted too if they reach these counters.
        const double hitsBefore = MetricValue(context, "pelorind_search_cache_hits_total");
        const double missesBefore = MetricValue(context, "pelorind_search_cache_misses_total");
        for (std::uint32_t repeat = 0; repeat < 3; ++repeat) {
            const auto searches = ZipfSearches(repeat + 1);
            ours.push_back(ThroughServer(withCache.Port(), searches));
            uncached.push_back(ThroughServer(withoutCache.Port(), searches));
            reference.push_back(BareDatabase(context, searches));
        }
        const double hits = MetricValue(context, "pelorind_search_cache_hits_total") - hitsBefore;
        const double misses =
            MetricValue(context, "pelorind_search_cache_misses_total") - missesBefore;
        feeder.Stop();
        // The best run is the one with the highest searches per second.
        auto best = [](const std::vector<Run>& runs) {
            return *std::max_element(runs.begin(), runs.end(),
                                     [](const Run& a, const Run& b) { return Rate(a) < Rate(b); });
        };
        const Run o = best(ours);
        const Run u = best(uncached);
        const Run r = best(reference);
        std::fprintf(stderr,
                     "pelorind_hot_search: %d clients x %d Zipf searches, feeder %d/min (%llu "
                     "fed), cache hits %.0f, misses %.0f (%.0f %%), %zu rows per run\n",
                     kClients, kSearchesPerClient, kFeedPerMinute,
                     static_cast<unsigned long long>(feeder.Added()), hits, misses,
                     hits + misses > 0 ? 100 * hits / (hits + misses) : 0.0, o.rows);
        std::printf("sn00_throughput_hot_mix: ratio %.2f (ours %.1f searches/s with the cache, "
                    "reference %.1f searches/s on bare SQLite without the cipher)\n",
                    Rate(o) > 0 ? Rate(r) / Rate(o) : 0.0, Rate(o), Rate(r));
        std::printf("sn00_throughput_hot_mix_uncached: ratio %.2f (ours %.1f searches/s without "
                    "the cache, reference %.1f searches/s on bare SQLite without the cipher)\n",
                    Rate(u) > 0 ? Rate(r) / Rate(u) : 0.0, Rate(u), Rate(r));
        // Medians are taken over the first-page times of each side's best run only.
        const double p50 = pelorin::bench::Percentile(o.firstPageMs, 0.5);
        const double refP50 = pelorin::bench::Percentile(r.firstPageMs, 0.5);
        std::printf("sn00_first_page_p50_hot_mix: ratio %.2f (ours %.2f ms, reference %.2f ms)\n",
                    refP50 > 0 ? p50 / refP50 : 0.0, p50, refP50);
        withCache.Stop();
        withoutCache.Stop();
    }
    std::filesystem::remove_all(dir);
    // status is never changed from 0, so only a failed PrepareStorage returns nonzero.
    return status;
}
