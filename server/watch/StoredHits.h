#pragma once

#include "server/watch/PendingHits.h"
#include "server/watch/WatchMatcher.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelorind {
class Database;
}

namespace pelorind::watch {

// Pending hits in the database, for several nodes over one PostgreSQL
// database (watch_hits, watch_arrivals).

// Stores the hits of one arriving listing, once, inside the caller's write
// transaction: every node matches the listing (it is announced to all), and
// the first to claim it in watch_arrivals stores its hits in the same
// transaction, so a node that dies midway leaves the claim to the next. Hits are unique on watch
// and listing; the oldest beyond limits.perMember are deleted now and then (FD00 hands out only the
// newest). Returns the hits stored (0 when another node had claimed the listing).
std::size_t StoreHitsOnce(Database& db, std::int64_t listingId, const std::vector<WatchHit>& hits,
                          const std::string& row, std::int64_t now,
                          const PendingHits::Limits& limits);

// Arriving listings' hits waiting for the background writer, which stores
// many listings in one transaction instead of committing once per listing
// (a commit is most of what an arrival cost). Withdrawals queued behind them
// delete what an earlier write may have stored meanwhile.
class QueuedHits {
public:
    struct Arrival {
        std::int64_t listingId = 0;
        std::vector<WatchHit> hits;
        std::shared_ptr<const std::string> row;
        std::int64_t now = 0;
    };
    // Both return true when no write is scheduled yet: the caller schedules
    // one (StoreAll), or calls Unschedule when it could not. A withdrawn
    // listing's queued arrival goes at once.
    bool Push(Arrival arrival);
    bool Withdraw(std::int64_t listingId);
    void Unschedule();
    // Everything queued, in listing order, so that nodes claiming the same
    // listings never wait on each other in a cycle.
    void StoreAll(Database& db, const PendingHits::Limits& limits);

private:
    bool ScheduleLocked();
    mutable std::mutex mutex_;
    std::vector<Arrival> arrivals_;
    std::vector<std::int64_t> withdrawn_;
    bool scheduled_ = false;
};

// Takes (deletes and returns) up to max of the member's oldest hits among
// its newest `keep` matched at or after notBefore (older ones are past the
// per-member bound). Scans overlapping on any nodes get different hits.
std::vector<PendingHit> TakeStoredHits(Database& db, const std::string& memberId, std::size_t max,
                                       std::int64_t notBefore, std::size_t keep);

// Gives back hits whose reply could not be written, in their old places.
void PutBackStoredHits(Database& db, const std::string& memberId,
                       const std::vector<PendingHit>& hits);

} // namespace pelorind::watch
