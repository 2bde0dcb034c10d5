#pragma once

#include "server/member/MemberService.h"
#include "server/store/Listing.h"
#include "server/watch/ClusterAlerts.h"
#include "server/watch/PendingHits.h"
#include "server/watch/StoredHits.h"
#include "server/watch/WatchMatcher.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

    // With SQLite, a store step: matches the listing inside the transaction
    // that stores it and decides its alerts there, so that what each watch
    // remembers of the item commits with the listing (a node killed after
    // the commit never alerts twice on it) and costs no commit of its own,
    // which would make every pooled reader drop its cache. The arrival or
    // update hook then queues the hits decided. Now and then it also
    // forgets the alerts of items gone cold (with PostgreSQL too).
    void OnStore(Database& db, const Listing& listing, bool changed);
    // Matches one arriving listing and records its hits; returns their number.
    std::size_t OnArrival(const Listing& listing);
    // Matches a listing changed in place; a new price may cross a watch's
    // line. Returns the number of hits recorded.
    std::size_t OnChange(const Listing& listing);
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
    std::size_t Record(const Listing& listing, ClusterAlerts::Came came);
    std::optional<std::vector<WatchHit>> TakeDecided(const Listing& listing,
                                                     ClusterAlerts::Came came);

    ServerContext& context_;
    std::shared_ptr<member::MemberService> members_;
    const Limits limits_;
    std::mutex categoryMutex_;
    std::unordered_set<std::int64_t> allCategories_; // "all" entries of the tree
    bool categoriesLoaded_ = false;
    WatchMatcher matcher_;
    ClusterAlerts alerts_;
    // Hits decided in a store step, until the listing's hook takes them; a
    // listing whose transaction rolled back leaves its entry to be pushed
    // out (bounded), and a later listing given its id does not match it.
    struct Decided {
        std::string stamp; // what the listing was when decided
        std::vector<WatchHit> hits;
    };
    std::mutex decidedMutex_;
    std::map<std::int64_t, Decided> decided_;
    PendingHits pending_;
};

void MigrateWatchSchema(Database& db);

} // namespace pelorind::watch
