// Item clusters over a labelled world: how well the linking rules find the
// same item, and what linking costs per arriving listing.
//
// Prints
//   cluster_duplicate_alerts: ratio X (ours A %, reference 1 % goal)
//     A = extra clusters per true item: alerts a watch that alerts once per
//         cluster would raise beyond one per item.
//   cluster_wrong_merges: ratio X (ours A %, reference 0.5 % goal)
//     A = listings put in a cluster whose first listing is another item.
//   cluster_reposts_linked: ratio X (ours A %, reference 95 % goal)
//     A = reposts (same, reworded, cheaper) in their item's first cluster;
//         here above 1 is good.
//   cluster_facts_p99[_postgres]: ratio X (ours A, reference 10 ms goal)
//     A = p99 of answering FC00 for 100 listing ids (the records built from
//         the store, as the handler does), 200 rounds of random ids.
//   cluster_link_vs_watch_match[_postgres]: ratio X (ours A, reference B)
//     A = linking one arriving listing in its own transaction (mean ms);
//     B = matching it against 50,000 saved searches in memory (mean ms).
//
//   cluster_seeded_world_link: ratio X (ours A, reference B)
//     A = linking the listings of a seeded sample world at start (mean ms
//         per listing, SQLite, batches of 2000); B = the same per listing
//         of the labelled world. Also printed: the share of the seeded
//         listings the rules would link to another, every one of them a
//         wrong merge, since the generator makes each seeded listing an item
//         of its own (no sellers, no images, no reposts), and the time the
//         default world of 200,000 listings would take.
//
// Lines starting "#" break the wrong and missed links down by how the
// listing came and the rule that linked it. PELORIN_BENCH_ITEMS (default
// 4000) sets the number of true items.

#include "core/common/Cp949.h"
#include "server/cluster/ClusterStore.h"
#include "server/cluster/FactsRequest.h"
#include "server/cluster/Sightings.h"
#include "server/store/Database.h"
#include "server/watch/WatchMatcher.h"
#include "server/watch/WatchService.h"
#include "server/world/LabelledWorld.h"
#include "server/world/Vocabulary.h"
#include "server/world/WorldGenerator.h"
#include "support/PostgresCluster.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace {

using namespace pelorind;
using Clock = std::chrono::steady_clock;
using Kind = LabelledListing::Kind;

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Linked {
    std::vector<std::int64_t> clusterOf; // by listing id
    std::vector<cluster::LinkReason> reasonOf;
    double meanMs = 0;
};

const char* KindName(Kind kind) {
    constexpr const char* names[] = {"first", "cross-post", "repost", "renamed", "price-drop"};
    return names[static_cast<int>(kind)];
}

// Linking runs inside the transaction that stores the listing, so its cost
// is the statements, not a commit of its own: batches of `batch`.
Linked LinkAll(Database& db, const std::vector<LabelledListing>& world, std::size_t batch = 50) {
    cluster::MigrateClusterSchema(db);
    Linked out;
    out.clusterOf.resize(world.size() + 1);
    out.reasonOf.resize(world.size() + 1);
    Clock::duration spent{};
    for (std::size_t from = 0; from < world.size(); from += batch) {
        db.Transaction([&] {
            const auto start = Clock::now();
            for (std::size_t i = from; i < std::min(world.size(), from + batch); ++i) {
                const Listing& l = world[i].listing;
                const auto r = cluster::LinkListing(db, cluster::SightingOf(l), l.cheatCount);
                out.clusterOf[static_cast<std::size_t>(l.id)] = r.clusterId;
                out.reasonOf[static_cast<std::size_t>(l.id)] = r.reason;
            }
            spent += Clock::now() - start;
        });
    }
    out.meanMs = Ms(spent) / static_cast<double>(world.size());
    return out;
}

void PrintQuality(const std::vector<LabelledListing>& world, const Linked& linked) {
    std::map<std::int64_t, std::set<std::int64_t>> clustersOfItem;
    std::map<std::int64_t, std::int64_t> itemOfListing, firstCluster;
    for (const LabelledListing& l : world) {
        itemOfListing[l.listing.id] = l.item;
    }
    std::size_t wrong = 0, reposts = 0, repostsLinked = 0;
    std::map<std::string, std::size_t> wrongBy, missedBy;
    for (const LabelledListing& l : world) {
        const std::int64_t cluster = linked.clusterOf[static_cast<std::size_t>(l.listing.id)];
        clustersOfItem[l.item].insert(cluster);
        if (l.kind == Kind::First) {
            firstCluster[l.item] = cluster;
        }
        // A cluster's id is its first listing's.
        if (itemOfListing[cluster] != l.item) {
            ++wrong;
            ++wrongBy[std::string(KindName(l.kind)) + " by " +
                      cluster::LinkReasonName(
                          linked.reasonOf[static_cast<std::size_t>(l.listing.id)]) +
                      (l.listing.seller.empty() ? ", no seller" : "")];
        }
    }
    for (const LabelledListing& l : world) {
        if (l.kind == Kind::Repost || l.kind == Kind::RenamedRepost || l.kind == Kind::PriceDrop) {
            ++reposts;
            if (linked.clusterOf[static_cast<std::size_t>(l.listing.id)] == firstCluster[l.item]) {
                ++repostsLinked;
            } else {
                ++missedBy[std::string(KindName(l.kind)) +
                           (l.listing.seller.empty() ? ", no seller" : "")];
            }
        }
    }
    for (const auto& [what, count] : wrongBy) {
        std::printf("# wrong: %s: %zu\n", what.c_str(), count);
    }
    for (const auto& [what, count] : missedBy) {
        std::printf("# missed: %s: %zu\n", what.c_str(), count);
    }
    std::size_t extra = 0;
    for (const auto& [item, clusters] : clustersOfItem) {
        extra += clusters.size() - 1;
    }
    const double duplicates =
        100.0 * static_cast<double>(extra) / static_cast<double>(clustersOfItem.size());
    const double wrongMerges =
        100.0 * static_cast<double>(wrong) / static_cast<double>(world.size());
    const double linkedShare = 100.0 * static_cast<double>(repostsLinked) /
                               static_cast<double>(std::max<std::size_t>(reposts, 1));
    std::printf("cluster_duplicate_alerts: ratio %.3f (ours %.3f %%, reference 1 %% goal; "
                "%zu items, %zu listings)\n",
                duplicates / 1.0, duplicates, clustersOfItem.size(), world.size());
    std::printf("cluster_wrong_merges: ratio %.3f (ours %.3f %%, reference 0.5 %% goal)\n",
                wrongMerges / 0.5, wrongMerges);
    std::printf("cluster_reposts_linked: ratio %.3f (ours %.2f %%, reference 95 %% goal; "
                "%zu reposts)\n",
                linkedShare / 95.0, linkedShare, reposts);
}

void PrintFactsP99(Database& db, std::size_t listings, const char* name) {
    std::mt19937_64 rng(11);
    std::vector<double> ms;
    std::size_t bytes = 0;
    const std::int64_t now = 1'700'000'000 + 40 * 86400;
    for (int round = 0; round < 200; ++round) {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 100; ++i) {
            ids.push_back(static_cast<std::int64_t>(rng() % listings) + 1);
        }
        const auto start = Clock::now();
        std::string body;
        for (const auto& f : cluster::FactsOfListings(db, ids, now)) {
            body += cluster::FactsRecord(f.listingId, f.cluster, f.seller);
        }
        ms.push_back(Ms(Clock::now() - start));
        bytes += body.size();
    }
    std::sort(ms.begin(), ms.end());
    const double p99 = ms[ms.size() * 99 / 100];
    std::printf("# %s: median %.3f ms\n", name, ms[ms.size() / 2]);
    std::printf("%s: ratio %.3f (ours %.3f ms for 100 listing ids, reference 10 ms goal; "
                "%zu bytes a reply)\n",
                name, p99 / 10.0, p99, bytes / ms.size());
}

// Saved searches a member would keep: product names, some with a model word.
double WatchMatchMs(const std::vector<LabelledListing>& world) {
    std::vector<std::string> keywords;
    for (const auto& top : world::Categories()) {
        for (const auto& leaf : top.leaves) {
            for (const auto& product : leaf.products) {
                keywords.push_back(pelorin::K(product.name));
                for (const auto& variant : product.variants) {
                    keywords.push_back(
                        pelorin::K(std::string(product.name) + " " + std::string(variant)));
                }
            }
        }
    }
    watch::WatchMatcher matcher;
    std::mt19937 rng(7);
    for (std::int32_t w = 1; w <= 50000; ++w) {
        watch::WatchConditions c{
            "m@bench.kr", "0", "0", "0", "",  "",  "0", keywords[rng() % keywords.size()],
            "3",          "3", "3", "3", "3", "0", "7", "1"};
        matcher.Add(w, "member" + std::to_string(w / 5), c);
    }
    std::size_t hits = 0;
    const auto start = Clock::now();
    for (const LabelledListing& l : world) {
        hits += matcher.Match(watch::FactsOf(l.listing), l.listing.regTime).size();
    }
    const double ms = Ms(Clock::now() - start) / static_cast<double>(world.size());
    std::printf("# watch match: %zu hits over %zu listings\n", hits, world.size());
    return ms;
}

// The listings pelorind seeds at its first start, as the seeder makes them:
// registration times over 60 days, every listing an item of its own.
std::vector<LabelledListing> SeededWorld(int listings) {
    WorldGenerator generator(1);
    const auto markets = generator.MakeMarkets(300);
    const std::int64_t now = 1'700'000'000 + 60 * 86400;
    std::mt19937_64 rng(3);
    std::vector<std::int64_t> times(static_cast<std::size_t>(listings));
    for (auto& t : times) {
        t = now - static_cast<std::int64_t>(rng() % (60 * 86400));
    }
    std::sort(times.begin(), times.end());
    std::vector<LabelledListing> world;
    std::string subject;
    for (std::size_t i = 0; i < times.size(); ++i) {
        LabelledListing l{generator.MakeListing(markets, times[i], subject),
                          static_cast<std::int64_t>(i) + 1, Kind::First};
        l.listing.id = l.item;
        world.push_back(std::move(l));
    }
    return world;
}

void PrintSeededWorld(const std::filesystem::path& folder, double labelledMs) {
    const auto world = SeededWorld(EnvInt("PELORIN_BENCH_SEEDED", 20000));
    Database db((folder / "seeded.db").string());
    const Linked linked = LinkAll(db, world, 2000);
    std::size_t joined = 0;
    for (const LabelledListing& l : world) {
        joined += linked.clusterOf[static_cast<std::size_t>(l.listing.id)] != l.listing.id ? 1 : 0;
    }
    std::printf("# seeded world: %zu of %zu listings linked to another (%.2f %%, all wrong); "
                "200,000 listings would take about %.1f s at start\n",
                joined, world.size(), 100.0 * static_cast<double>(joined) / world.size(),
                linked.meanMs * 200000 / 1000);
    std::printf("cluster_seeded_world_link: ratio %.3f (ours %.4f ms per seeded listing, "
                "reference %.4f ms per labelled listing)\n",
                linked.meanMs / labelledMs, linked.meanMs, labelledMs);
}

} // namespace

int main() {
    LabelledWorldOptions options;
    options.items = EnvInt("PELORIN_BENCH_ITEMS", 4000);
    options.sellers = options.items / 3;
    options.start = 1'700'000'000;
    const auto markets = WorldGenerator(5).MakeMarkets(60);
    const auto world = MakeLabelledWorld(options, markets);

    const double matchMs = WatchMatchMs(world);
    const auto folder = std::filesystem::temp_directory_path() /
                        ("pelorin-cluster-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    Linked onSqlite;
    {
        Database sqlite((folder / "pelorind.db").string());
        onSqlite = LinkAll(sqlite, world);
        PrintFactsP99(sqlite, world.size(), "cluster_facts_p99");
    }
    PrintSeededWorld(folder, onSqlite.meanMs);
    std::filesystem::remove_all(folder);
    PrintQuality(world, onSqlite);
    std::printf("cluster_link_vs_watch_match: ratio %.3f (ours %.4f ms per arriving listing on "
                "SQLite, reference %.4f ms matching it against 50,000 saved searches)\n",
                onSqlite.meanMs / matchMs, onSqlite.meanMs, matchMs);

    auto postgres =
        Database::Open({Backend::Postgres, pelorin::test::PostgresCluster::Shared().NewDatabase()});
    const Linked onPostgres = LinkAll(*postgres, world);
    PrintFactsP99(*postgres, world.size(), "cluster_facts_p99_postgres");
    std::printf("cluster_link_vs_watch_match_postgres: ratio %.3f (ours %.4f ms per arriving "
                "listing on PostgreSQL, reference %.4f ms matching it against 50,000 saved "
                "searches)\n",
                onPostgres.meanMs / matchMs, onPostgres.meanMs, matchMs);
    if (onPostgres.clusterOf != onSqlite.clusterOf) {
        std::printf("# PostgreSQL linked differently from SQLite\n");
        return 1;
    }
    return 0;
}
