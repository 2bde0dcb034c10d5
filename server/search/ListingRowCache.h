#pragma once

#include "server/store/Listing.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelorind {

// Listing rows of one PostgreSQL database, remembered by row version (the
// xmin of the row: every insert or update of a listing gives it a new one),
// so that a search asks the database only which listings match, newest
// first, with their versions, and reads the whole row only for those it has
// not seen in that version. A changed listing comes back with a new version
// and is read again; a removed one is no longer among the matches. Nothing
// is ever invalidated, so every node over the database may keep its own.
// Bounded: the least recently used rows go beyond the capacity.
class ListingRowCache {
public:
    struct Key {
        std::int64_t listingId = 0;
        std::uint64_t version = 0;
    };

    explicit ListingRowCache(std::size_t capacity);

    // The cache of the database at this location, made on first use with
    // kCapacity rows (see ListingRowCache.cpp).
    static ListingRowCache& For(const std::string& location);

    // The row of each key in that version, or null.
    std::vector<std::shared_ptr<const Listing>> Find(const std::vector<Key>& keys);
    void Put(const Key& key, std::shared_ptr<const Listing> row);

    std::size_t Size() const;
    std::size_t Capacity() const { return capacity_; }

private:
    struct Entry {
        Key key;
        std::shared_ptr<const Listing> row;
    };

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<std::int64_t, std::list<Entry>::iterator> byId_;
};

} // namespace pelorind
