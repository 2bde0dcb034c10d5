#pragma once

#include "server/member/MemberService.h"
#include "server/store/Listing.h"
#include "server/watch/ClusterAlerts.h"
#include "server/watch/PendingHits.h"
#include "server/watch/StoredHits.h"
#include "server/watch/WatchMatcher.h"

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
class WatchService : public std::enable_shared_from_this<WatchService> {
public:
    struct Limits {
        int watchesPerMember = 200;
        int groupsPerMember = 100;
        int rowsPerScan = 500; // the rest waits for the next FD00
        PendingHits::Limits pending;
    };

    WatchService(ServerContext& context, std::shared_ptr<member::MemberService> members,
                 Limits limits);
    // Saves the undelivered hits, for the next start to deliver.
    ~WatchService();
    WatchService(const WatchService&) = delete;
    WatchService& operator=(const WatchService&) = delete;

    // Loads every stored watch and market list into the matcher, and the
    // hits saved at the last shutdown.
    void Load(Database& db);
    void Save(Database& db);

    // Matches one arriving listing and records its hits; returns their number.
    // With a shared database the hits are stored behind the arrival, with
    // those of the other listings arriving meanwhile, in one deferred
    // transaction that also claims the listings (see StoreArrivals).
    std::size_t OnArrival(const Listing& listing);
    // Stores the queued arrivals' hits now (the deferred write does it).
    void StoreArrivals(Database& db);
    // Drops the undelivered hits of a listing that left the store.
    void OnWithdrawal(std::int64_t listingId);

    // Told after the change is committed. Nodes sharing a database tell each
    // other (NodeLink), so every node's matcher holds every watch.
    void AddWatch(std::int32_t watchId, const std::string& memberId, const WatchConditions& c);
    void RemoveWatch(std::int32_t watchId, const std::string& memberId);
    void RemoveMember(const std::string& memberId);
    void ReloadMarkets(Database& db, const std::string& memberId);
    void ReloadMarketsAndTell(Database& db, const std::string& memberId);

    // What another node said: a member's watches or market lists changed
    // (read them again), or the member is gone.
    void OnNodeMessage(const std::string& kind, const std::string& memberId);

    // FD00's side of the pending hits: in memory with SQLite; in the shared
    // database with PostgreSQL, where each hit is stored once (unique on
    // watch and listing) and handed out once (DELETE ... RETURNING).
    std::vector<PendingHit> TakeHits(Database& db, const std::string& memberId);
    void PutBackHits(Database& db, const std::string& memberId, std::vector<PendingHit> hits);

    WatchMatcher& Matcher() { return matcher_; }
    ClusterAlerts& Alerts() { return alerts_; }
    PendingHits& Pending() { return pending_; }
    member::MemberService& Members() { return *members_; }
    const Limits& GetLimits() const { return limits_; }

private:
    std::optional<std::int64_t> ResolveCategory(std::string_view id);
    void LoadWatches(Database& db, const std::string* memberId);
    void TellNodes(const std::string& kind, const std::string& memberId);
    bool Shared() const;

    struct Arrival {
        Listing listing;
        std::vector<WatchHit> hits;
        std::optional<cluster::ClusterPrice> item; // as it arrived
        std::int64_t now = 0;
    };
    void StoreArrivalBatch(Database& db, std::vector<Arrival>& batch);
    void MatchUnclaimedArrivals(Database& db);

    ServerContext& context_;
    std::shared_ptr<member::MemberService> members_;
    const Limits limits_;
    std::mutex categoryMutex_;
    std::unordered_set<std::int64_t> allCategories_; // "all" entries of the tree
    bool categoriesLoaded_ = false;
    WatchMatcher matcher_;
    ClusterAlerts alerts_;
    PendingHits pending_;
    std::mutex arrivalsMutex_;
    std::vector<Arrival> arrivals_;  // matched, their hits not yet stored
    bool arrivalsScheduled_ = false; // a deferred write will store them
};

void MigrateWatchSchema(Database& db);

} // namespace pelorind::watch
