#pragma once

#include "member/MemberService.h"
#include "store/Listing.h"
#include "watch/WatchMatcher.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace pelorind {
class Database;
class ServerContext;
} // namespace pelorind

namespace pelorind::watch {

ListingFacts FactsOf(const Listing& listing);

// Market watch of one server: the matcher over every saved search, fed by
// the listing-arrival hook, and the pending hits it writes for FD00 to read.
class WatchService {
public:
    struct Limits {
        int watchesPerMember = 200;
        int groupsPerMember = 100;
        int rowsPerScan = 500;                        // the rest waits for the next FD00
        std::int64_t hitRetentionSeconds = 7 * 86400; // unread hits older than this go
    };

    WatchService(ServerContext& context, std::shared_ptr<member::MemberService> members,
                 Limits limits);

    // Loads every stored watch and market list into the matcher.
    void Load(Database& db);

    // Matches one arriving listing and records its hits; returns their number.
    std::size_t OnArrival(const Listing& listing);

    void AddWatch(std::int32_t watchId, const std::string& memberId, const WatchConditions& c) {
        matcher_.Add(watchId, memberId, c);
    }
    void RemoveWatch(std::int32_t watchId) { matcher_.Remove(watchId); }
    void ReloadMarkets(Database& db, const std::string& memberId);

    WatchMatcher& Matcher() { return matcher_; }
    member::MemberService& Members() { return *members_; }
    const Limits& GetLimits() const { return limits_; }

private:
    std::optional<std::int64_t> ResolveCategory(std::string_view id);

    ServerContext& context_;
    std::shared_ptr<member::MemberService> members_;
    const Limits limits_;
    std::mutex categoryMutex_;
    std::unordered_set<std::int64_t> allCategories_; // "all" entries of the tree
    bool categoriesLoaded_ = false;
    WatchMatcher matcher_;
    std::atomic<std::uint64_t> arrivals_{0};
};

void MigrateWatchSchema(Database& db);

} // namespace pelorind::watch
