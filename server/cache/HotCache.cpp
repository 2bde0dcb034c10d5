/*
 * Keeps whole search replies in an LRU list guarded by a single mutex, with three indexes over the
 * same entries: byKey_ for lookup, and byChars_ and unfiled_ for finding the replies an arriving
 * listing may join. Each listing change is numbered and timestamped in ApplyLocked, drops the
 * entries it touches, and is remembered in changes_ for a while. A caller takes a Ticket before
 * computing a reply and hands it to Store afterwards. Store checks the remembered changes since
 * then against the new reply and refuses it if any touches it or if some were already forgotten.
 */
#include "server/cache/HotCache.h"

#include "server/cache/CharKeys.h"

#include <algorithm>

namespace pelorind::cache {
namespace {

// What an entry costs beyond its bytes of text: list and map nodes, the
// index slot, the frames' string headers (counted per frame below).
constexpr std::size_t kEntryOverhead = 256;
// Changes remembered for the replies being computed meanwhile; a search
// that outlasts them is not kept.
constexpr std::size_t kKeptChanges = 4096;

using SteadyClock = std::chrono::steady_clock;

} // namespace

struct HotCache::Entry {
    std::string key;
    Frames frames;
    std::vector<std::int64_t> listings;
    SearchConditions conditions;
    std::int64_t expiresAt = 0;
    std::size_t bytes = 0;
    std::optional<std::uint32_t> filedUnder;
    // Lets a drop that starts from an Entry* in byChars_ or unfiled_ reach the entry's own list
    // node.
    Lru::iterator self;
};

HotCache::HotCache(Limits limits) : limits_(limits) {
}

HotCache::~HotCache() = default;

HotCache::Frames HotCache::Find(const std::string& key, std::int64_t now) {
    std::lock_guard lock(mutex_);
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) {
        ++stats_.misses;
        return nullptr;
    }
    const Lru::iterator it = found->second;
    if (now >= it->expiresAt) {
        DropLocked(it);
        ++stats_.misses;
        return nullptr;
    }
    // Splicing keeps every iterator valid, so byKey_ and self need no update; the shared frames
    // outlive a later eviction while a caller is still writing them.
    lru_.splice(lru_.begin(), lru_, it);
    ++stats_.hits;
    return it->frames;
}

HotCache::Ticket HotCache::Take() const {
    std::lock_guard lock(mutex_);
    return {changeCount_, SteadyClock::now()};
}

bool HotCache::Store(const std::string& key, KeptReply reply, const Ticket& ticket,
                     std::int64_t now) {
    // With a 32-byte std::string, a 100-byte key, 10 listings and two 1000-byte frames cost 256 +
    // 200 + 80 + 2064 = 2600.
    std::size_t bytes = kEntryOverhead + 2 * key.size() + reply.listings.size() * 8;
    for (const std::string& frame : reply.frames) {
        bytes += frame.size() + sizeof(std::string);
    }
    std::lock_guard lock(mutex_);
    const bool tooLarge = bytes > limits_.maxBytes / 8 || reply.expiresAt <= now;
    const auto since = ticket.at - limits_.readLag;
    // A change no longer remembered may have touched the reply.
    const bool unknown = ticket.change < forgottenUpTo_ || forgottenAt_ >= since;
    // TouchesLocked takes an Entry, so the reply's listings and conditions pass through a probe
    // and are then moved on into the kept entry.
    Entry probe;
    probe.listings = std::move(reply.listings);
    probe.conditions = std::move(reply.conditions);
    const bool touched = std::any_of(changes_.begin(), changes_.end(), [&](const Change& change) {
        return (change.number > ticket.change || change.at >= since) &&
               TouchesLocked(change, probe);
    });
    if (tooLarge || unknown || touched) {
        ++stats_.refused;
        return false;
    }
    // The old copy is dropped before eviction so its bytes do not push out other entries; the loop
    // below always ends with room because the new entry is at most an eighth of maxBytes.
    if (const auto old = byKey_.find(key); old != byKey_.end()) {
        DropLocked(old->second);
    }
    while (!lru_.empty() && stats_.bytes + bytes > limits_.maxBytes) {
        DropLocked(std::prev(lru_.end()));
        ++stats_.evictions;
    }
    lru_.emplace_front();
    Entry& entry = lru_.front();
    entry.key = key;
    entry.frames = std::make_shared<const std::vector<std::string>>(std::move(reply.frames));
    entry.listings = std::move(probe.listings);
    entry.conditions = std::move(probe.conditions);
    entry.expiresAt = reply.expiresAt;
    entry.bytes = bytes;
    entry.self = lru_.begin();
    byKey_[key] = lru_.begin();
    FileLocked(lru_.begin());
    stats_.bytes += bytes;
    ++stats_.stored;
    return true;
}

void HotCache::FileLocked(Lru::iterator it) {
    it->filedUnder = it->conditions.mode == SearchConditions::Mode::Keyword
                         ? WordsKey(it->conditions.words)
                         : std::nullopt;
    if (it->filedUnder) {
        byChars_[*it->filedUnder].push_back(&*it);
    } else {
        unfiled_.push_back(&*it);
    }
}

// The index removal and the byKey_ erase read the entry's fields, so they must come before
// lru_.erase, which destroys the entry.
void HotCache::DropLocked(Lru::iterator it) {
    Entry* entry = &*it;
    if (entry->filedUnder) {
        auto bucket = byChars_.find(*entry->filedUnder);
        std::erase(bucket->second, entry);
        if (bucket->second.empty()) {
            byChars_.erase(bucket);
        }
    } else {
        std::erase(unfiled_, entry);
    }
    stats_.bytes -= entry->bytes;
    byKey_.erase(entry->key);
    lru_.erase(it);
}

bool HotCache::TouchesLocked(const Change& change, const Entry& entry) const {
    if (change.mayBeShown &&
        std::binary_search(entry.listings.begin(), entry.listings.end(), change.listingId)) {
        return true;
    }
    return change.listing && ListingMatches(entry.conditions, *change.listing, change.now);
}

void HotCache::ApplyLocked(Change change) {
    change.number = ++changeCount_;
    change.at = SteadyClock::now();
    // Drops wait until the scan ends, since DropLocked erases from the very list and bucket
    // vectors being walked.
    std::vector<Entry*> touched;
    auto check = [&](Entry* entry) {
        if (TouchesLocked(change, *entry)) {
            touched.push_back(entry);
        }
    };
    if (change.mayBeShown) {
        // A listing that may be shown is looked for in every reply.
        for (Entry& entry : lru_) {
            check(&entry);
        }
    } else if (change.listing) {
        for (const std::uint32_t key : SubjectKeys(change.listing->subject)) {
            if (const auto bucket = byChars_.find(key); bucket != byChars_.end()) {
                std::for_each(bucket->second.begin(), bucket->second.end(), check);
            }
        }
        std::for_each(unfiled_.begin(), unfiled_.end(), check);
    }
    for (Entry* entry : touched) {
        DropLocked(entry->self);
        ++stats_.invalidations;
    }
    // Every change is remembered, even one that touched nothing, so a reply computed meanwhile can
    // still be checked in Store.
    changes_.push_back(std::move(change));
    // Changes are kept for the replies being computed now; older ones than
    // readLag before the oldest such reply and beyond the count go.
    const auto keepSince = SteadyClock::now() - limits_.readLag - std::chrono::minutes(2);
    while (changes_.size() > kKeptChanges ||
           (!changes_.empty() && changes_.front().at < keepSince)) {
        // Recording the last change let go makes Store refuse any ticket older than it.
        forgottenUpTo_ = changes_.front().number;
        forgottenAt_ = changes_.front().at;
        changes_.pop_front();
    }
}

void HotCache::Arrived(const Listing& listing, std::int64_t now) {
    std::lock_guard lock(mutex_);
    ApplyLocked({0, {}, listing.id, listing, /*mayBeShown=*/false, now});
}

void HotCache::Changed(const Listing& listing, std::int64_t now) {
    std::lock_guard lock(mutex_);
    ApplyLocked({0, {}, listing.id, listing, /*mayBeShown=*/true, now});
}

void HotCache::Withdrawn(std::int64_t listingId) {
    std::lock_guard lock(mutex_);
    // now is 0 because a withdrawal has no listing to match conditions against.
    ApplyLocked({0, {}, listingId, std::nullopt, /*mayBeShown=*/true, 0});
}

void HotCache::Clear() {
    std::lock_guard lock(mutex_);
    while (!lru_.empty()) {
        DropLocked(lru_.begin());
        ++stats_.invalidations;
    }
    // A reply being computed across the clearing is not kept either.
    changes_.clear();
    // forgottenUpTo_ becomes the new count, so every earlier ticket is refused; setting
    // forgottenAt_ to now also refuses tickets taken within readLag after the clearing.
    forgottenUpTo_ = ++changeCount_;
    forgottenAt_ = SteadyClock::now();
}

HotCache::Stats HotCache::GetStats() const {
    std::lock_guard lock(mutex_);
    Stats stats = stats_;
    stats.entries = lru_.size();
    return stats;
}

} // namespace pelorind::cache
