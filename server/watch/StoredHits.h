#pragma once

#include "server/store/Listing.h"
#include "server/watch/PendingHits.h"
#include "server/watch/WatchMatcher.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelorind {
class Database;
}

namespace pelorind::watch {

// Pending hits in the database, for several nodes over one PostgreSQL
// database (watch_hits, watch_arrivals).

// Claims arriving listings for this node inside the caller's write
// transaction: every node matches a listing (it is announced to all), and
// the first to claim it in watch_arrivals stores its hits in the same
// transaction, so a node that dies midway leaves the claim to the next.
// Returns the listings no other node had claimed.
std::vector<std::int64_t> ClaimArrivals(Database& db, const std::vector<std::int64_t>& listingIds,
                                        std::int64_t now);

// How far arrivals are matched: the newest listing a node has matched and
// written the hits of (raised only). Listings past it when a node starts
// arrived while no node that stayed alive stored their hits; at most
// kMaxArrivalsPastTheMark of them, oldest first. None before any arrival.
void MarkArrivalsMatched(Database& db, std::int64_t listingId);
std::vector<Listing> ArrivalsPastTheMark(Database& db);

// One hit of a claimed listing with its result row, for StoreClaimedHits.
struct ClaimedHit {
    WatchHit hit;
    std::int64_t listingId = 0;
    std::shared_ptr<const std::string> row;
};

// Stores the hits of claimed listings in one statement (watches deleted
// meanwhile are skipped) and keeps the per-member and age bounds; returns
// the hits stored.
std::size_t StoreClaimedHits(Database& db, const std::vector<ClaimedHit>& hits, std::int64_t now,
                             const PendingHits::Limits& limits);

// Takes (deletes and returns) up to max of the member's oldest hits among
// its newest `keep` matched at or after notBefore (older ones are past the
// per-member bound). Scans overlapping on any nodes get different hits.
std::vector<PendingHit> TakeStoredHits(Database& db, const std::string& memberId, std::size_t max,
                                       std::int64_t notBefore, std::size_t keep);

// Gives back hits whose reply could not be written, in their old places.
void PutBackStoredHits(Database& db, const std::string& memberId,
                       const std::vector<PendingHit>& hits);

} // namespace pelorind::watch
