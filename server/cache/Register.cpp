/*
 * Builds the search cache from the server configuration, connects the listing hooks to it, exposes
 * its statistics as metrics and installs a CachedSearch handler for SN00. The cache is shared by
 * the hooks, the metric readers (weakly) and the handler.
 */
#include "server/cache/Register.h"

#include "server/cache/CachedSearch.h"
#include "server/core/ServerContext.h"

namespace pelorind {
namespace {

// How far behind its primary a search replica may read: changes this recent
// when a search begins count as possibly unseen by it.
constexpr std::chrono::milliseconds kReplicaLag{5000};

void AddMetrics(ServerMetrics& metrics, const std::shared_ptr<cache::HotCache>& cache) {
    using Stats = cache::HotCache::Stats;
    // A weak pointer keeps the metric callbacks from holding the cache alive; once the cache is
    // gone they read 0.
    const std::weak_ptr<cache::HotCache> weak = cache;
    // read turns a pointer to a Stats member into a callback that takes a fresh snapshot, under
    // the cache's lock, on every scrape.
    auto read = [weak](auto field) {
        return [weak, field] {
            const auto c = weak.lock();
            return c ? static_cast<double>(c->GetStats().*field) : 0.0;
        };
    };
    metrics.AddCounter("pelorind_search_cache_hits_total", "Searches answered from the cache",
                       read(&Stats::hits));
    metrics.AddCounter("pelorind_search_cache_misses_total",
                       "Searches the cache did not hold (run on the database)",
                       read(&Stats::misses));
    metrics.AddCounter("pelorind_search_cache_evictions_total",
                       "Replies dropped to stay within the memory bound", read(&Stats::evictions));
    metrics.AddCounter("pelorind_search_cache_invalidations_total",
                       "Replies dropped because a listing change touched them",
                       read(&Stats::invalidations));
    metrics.AddGauge("pelorind_search_cache_bytes", "Memory the kept replies take",
                     read(&Stats::bytes));
    metrics.AddGauge("pelorind_search_cache_entries", "Replies kept", read(&Stats::entries));
}

} // namespace

void RegisterCacheHandlers(HandlerRegistry& registry, ServerContext& context) {
    const ServerConfig& config = context.Config();
    if (config.searchCacheMb <= 0) {
        return;
    }
    cache::HotCache::Limits limits;
    // Megabytes to bytes: 64 becomes 64 << 20 = 67108864.
    limits.maxBytes = static_cast<std::size_t>(config.searchCacheMb) << 20;
    limits.maxAgeSeconds = config.searchCacheSeconds;
    // readLag is set only when searches read a separate database; otherwise it stays 0 and Store
    // looks only at changes after the ticket.
    if (!config.searchDatabase.empty()) {
        limits.readLag = kReplicaLag;
    }
    auto hot = std::make_shared<cache::HotCache>(limits);
    // context is captured by reference and asked for Now at each hook call.
    context.AddArrivalHook(
        [hot, &context](const Listing& listing) { hot->Arrived(listing, context.Now()); });
    context.AddUpdateHook(
        [hot, &context](const Listing& listing) { hot->Changed(listing, context.Now()); });
    context.AddWithdrawalHook([hot](std::int64_t listingId) { hot->Withdrawn(listingId); });
    AddMetrics(context.Metrics(), hot);
    auto search = std::make_shared<cache::CachedSearch>(hot);
    registry.Add("SN00", [search](const Request& request, ReplyWriter& writer, ServerContext& ctx) {
        search->Handle(request, writer, ctx);
    });
}

} // namespace pelorind
