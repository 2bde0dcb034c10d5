/*
 * Keeps one LRU cache of listing rows per database. A std::list holds entries most recent first,
 * and byId_ maps each listing id to its list node, so lookups, moves to the front and evictions
 * from the back need no search. One mutex per cache guards both.
 */
#include "server/search/ListingRowCache.h"

#include <map>

namespace pelorind {
namespace {

// About 400 bytes a row with its texts: some 26 MB at most per database,
// room for the rows of a few dozen popular full searches.
constexpr std::size_t kCapacity = 65536;

} // namespace

ListingRowCache::ListingRowCache(std::size_t capacity) : capacity_(capacity) {
}

ListingRowCache& ListingRowCache::For(const std::string& location) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<ListingRowCache>> caches;
    std::lock_guard lock(mutex);
    // Each location gets one cache, made on its first request and kept for the life of the
    // process.
    auto& cache = caches[location];
    if (!cache) {
        cache = std::make_unique<ListingRowCache>(kCapacity);
    }
    return *cache;
}

std::vector<std::shared_ptr<const Listing>> ListingRowCache::Find(const std::vector<Key>& keys) {
    std::vector<std::shared_ptr<const Listing>> rows(keys.size());
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto it = byId_.find(keys[i].listingId);
        // A stored row of another version counts as a miss and stays until Put replaces it.
        if (it != byId_.end() && it->second->key.version == keys[i].version) {
            order_.splice(order_.begin(), order_, it->second);
            rows[i] = it->second->row;
        }
    }
    return rows;
}

void ListingRowCache::Put(const Key& key, std::shared_ptr<const Listing> row) {
    if (capacity_ == 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    // A known id takes the new version and row in place, so one listing never holds two entries.
    if (const auto it = byId_.find(key.listingId); it != byId_.end()) {
        it->second->key = key;
        it->second->row = std::move(row);
        order_.splice(order_.begin(), order_, it->second);
        return;
    }
    order_.push_front({key, std::move(row)});
    byId_[key.listingId] = order_.begin();
    while (order_.size() > capacity_) {
        byId_.erase(order_.back().key.listingId);
        order_.pop_back();
    }
}

std::size_t ListingRowCache::Size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

} // namespace pelorind
