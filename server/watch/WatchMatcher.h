#pragma once

#include "server/watch/FoldedText.h"
#include "server/watch/WatchConditions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelorind::watch {

// What the matcher needs to know of an arriving listing.
struct ListingFacts {
    std::int64_t listingId = 0;
    std::string subject; // code page 949
    std::int64_t category1 = 0;
    std::int64_t category2 = 0;
    std::optional<std::int64_t> price; // empty when the listing states none
    int dealingKind = 0;
    int sellerKind = 0;
    int itemKind = 0;
    int safeDealingKind = 0;
    int loginKind = 0;
    std::int64_t marketId = 0;
    int marketRank = 0; // 1 top 15%, 2 top 30%, 3 top 50%, higher below
    int cheatCount = 0;
    std::int64_t regTime = 0; // seconds since the epoch
};

struct WatchHit {
    std::string memberId;
    std::int32_t watchId = 0;
    friend bool operator==(const WatchHit&, const WatchHit&) = default;
};

// Says which listing categories a category value of a search covers; empty
// means every category (the "all" entries of the tree).
using CategoryResolver = std::function<std::optional<std::int64_t>(std::string_view id)>;

// Reverse index over every member's saved searches. Each arriving listing is
// matched once: its subject's characters and character pairs select the
// keyword patterns that can occur in it (every pattern is filed under one
// pair of its longest word), those are verified, and only the searches of a
// verified pattern have their conditions checked. Thread-safe: matching takes
// a shared lock, changes an exclusive one.
class WatchMatcher {
public:
    explicit WatchMatcher(CategoryResolver resolver = {});
    ~WatchMatcher();
    WatchMatcher(const WatchMatcher&) = delete;
    WatchMatcher& operator=(const WatchMatcher&) = delete;

    void Add(std::int32_t watchId, const std::string& memberId, const WatchConditions& c);
    void Remove(std::int32_t watchId);
    void RemoveMember(const std::string& memberId);
    void SetMarkets(const std::string& memberId, std::vector<std::int64_t> assigned,
                    std::vector<std::int64_t> excluded);

    // now is the arrival time, for the listing-age condition.
    std::vector<WatchHit> Match(const ListingFacts& listing, std::int64_t now) const;

    std::size_t WatchCount() const;
    std::size_t PatternCount() const;

private:
    struct Rule;
    struct Pattern;
    struct MemberMarkets;

    bool Accepts(const Rule& rule, const ListingFacts& listing, std::int64_t now) const;
    void DetachLocked(std::int32_t watchId);

    CategoryResolver resolver_;
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::int32_t, std::unique_ptr<Rule>> rules_;
    std::unordered_map<std::string, std::unique_ptr<Pattern>> patterns_; // by sorted words
    std::unordered_map<std::uint32_t, std::vector<Pattern*>> index_;
    std::unordered_map<std::string, MemberMarkets> markets_;
};

} // namespace pelorind::watch
