#pragma once

#include "server/watch/PendingHits.h"
#include "server/watch/WatchMatcher.h"

#include <cstdint>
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
// newest). Returns the hits stored (0 when another node had claimed the listing). A listing
// changed in place claims nothing (every node hears of the change, and the item's alert state,
// written under the write lock, lets one alone raise a crossing); a hit of the listing still
// undelivered is given the new row.
std::size_t StoreHitsOnce(Database& db, std::int64_t listingId, const std::vector<WatchHit>& hits,
                          const std::string& row, std::int64_t now,
                          const PendingHits::Limits& limits, bool claim = true);

// Takes (deletes and returns) up to max of the member's oldest hits among
// its newest `keep` matched at or after notBefore (older ones are past the
// per-member bound). Scans overlapping on any nodes get different hits.
std::vector<PendingHit> TakeStoredHits(Database& db, const std::string& memberId, std::size_t max,
                                       std::int64_t notBefore, std::size_t keep);

// Gives back hits whose reply could not be written, in their old places.
void PutBackStoredHits(Database& db, const std::string& memberId,
                       const std::vector<PendingHit>& hits);

} // namespace pelorind::watch
