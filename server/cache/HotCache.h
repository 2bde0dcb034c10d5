#pragma once

#include "server/search/SearchConditions.h"
#include "server/store/Listing.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelorind::cache {

// One whole search reply as it went out: its frames (enciphered and framed,
// ready to write again), the listings its rows show, and the conditions
// they were found by, for telling which changes touch it.
struct KeptReply {
    std::vector<std::string> frames;
    std::vector<std::int64_t> listings; // sorted
    SearchConditions conditions;        // categories resolved
    std::int64_t expiresAt = 0;         // Unix seconds, by the server's clock
    std::int64_t oldestRow = std::numeric_limits<std::int64_t>::max(); // earliest reg time
};

// Popular search replies kept in memory, least recently used first out,
// never holding more than maxBytes (frames, keys, listing ids and
// bookkeeping all counted). A change to a listing drops exactly the replies
// it could change:
// - an arrival: the replies whose conditions it meets (it would be a row);
// - a change in place: those, and the replies that show it;
// - a withdrawal (sold, removed): the replies that show it.
// A reply computed while a change happened is kept only when that change
// cannot touch it (see Ticket). Thread-safe.
class HotCache {
public:
    struct Limits {
        std::size_t maxBytes = 64u << 20;
        std::int64_t maxAgeSeconds = 300;
        // Changes made this long before a search began may still be missing
        // from what it read (a replica behind its primary).
        std::chrono::milliseconds readLag{0};
    };
    struct Stats {
        std::uint64_t hits = 0;
        std::uint64_t misses = 0;
        std::uint64_t stored = 0;
        std::uint64_t refused = 0; // too large, or touched while computed
        std::uint64_t evictions = 0;
        std::uint64_t invalidations = 0;
        std::size_t entries = 0;
        std::size_t bytes = 0;
    };
    using Frames = std::shared_ptr<const std::vector<std::string>>;

    explicit HotCache(Limits limits);
    ~HotCache();
    HotCache(const HotCache&) = delete;
    HotCache& operator=(const HotCache&) = delete;

    const Limits& GetLimits() const { return limits_; }

    // The frames kept under key, unless they expired by now.
    Frames Find(const std::string& key, std::int64_t now);

    // Taken before a reply is computed, handed to Store with it.
    struct Ticket {
        std::uint64_t change = 0;
        std::chrono::steady_clock::time_point at;
    };
    Ticket Take() const;
    // Keeps the reply unless it is too large for the bound (an eighth of
    // it), or a change since the ticket (or within readLag before it) could
    // have touched it. True when kept.
    bool Store(const std::string& key, KeptReply reply, const Ticket& ticket, std::int64_t now);

    void Arrived(const Listing& listing, std::int64_t now);
    void Changed(const Listing& listing, std::int64_t now);
    void Withdrawn(std::int64_t listingId);
    // Drops everything (the changes of other nodes may have been missed).
    void Clear();

    Stats GetStats() const;

private:
    struct Entry;
    struct Change {
        std::uint64_t number = 0;
        std::chrono::steady_clock::time_point at;
        std::int64_t listingId = 0;
        std::optional<Listing> listing; // as it is now; empty when withdrawn
        bool mayBeShown = true;         // false for an arrival
        std::int64_t now = 0;
    };
    using Lru = std::list<Entry>;

    void ApplyLocked(Change change);
    bool TouchesLocked(const Change& change, const Entry& entry) const;
    void DropLocked(Lru::iterator it);
    void FileLocked(Lru::iterator it);

    const Limits limits_;
    mutable std::mutex mutex_;
    Lru lru_; // most recently used first
    std::unordered_map<std::string, Lru::iterator> byKey_;
    std::unordered_map<std::uint32_t, std::vector<Entry*>> byChars_;
    std::vector<Entry*> unfiled_; // checked against every arrival
    std::deque<Change> changes_;  // the latest, for Store
    std::uint64_t changeCount_ = 0;
    std::uint64_t forgottenUpTo_ = 0; // changes up to this one are no longer in changes_
    std::chrono::steady_clock::time_point forgottenAt_ =
        std::chrono::steady_clock::time_point::min();
    Stats stats_;
};

} // namespace pelorind::cache
