#pragma once

#include "server/store/Listing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorind {
class Database;
}

namespace pelorind::ingest {

// A market's listing id and what pelorind made of it.
struct KnownListing {
    std::int64_t listingId = 0; // 0: it never became a listing (sent sold)
    std::string state;
    std::string fingerprint;
};
std::optional<KnownListing> FindKnownListing(Database& db, int marketId,
                                             std::string_view externalId);
void RememberListing(Database& db, int marketId, std::string_view externalId,
                     const KnownListing& known, std::int64_t now);

// Rewrites a stored listing's own fields (subject, address, price,
// category) and keeps the keyword indexes in step.
void UpdateListingRow(Database& db, const Listing& listing);
// Takes a listing out of the store and the keyword indexes; false when it
// was not there.
bool RemoveListingRow(Database& db, std::int64_t listingId);

// The market attributes a listing row carries (name, grade, login, safe
// dealing), copied from the markets table.
void CopyMarketAttributes(Database& db, Listing& listing);

} // namespace pelorind::ingest
