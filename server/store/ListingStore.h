#pragma once

#include "server/store/Listing.h"
#include "server/store/MarketInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind {

class Database;
class Statement;

// The columns ListingFromRow reads, for "SELECT <kListingColumns> FROM
// listings l JOIN markets m USING(market_id) ...".
extern const char* const kListingColumns;
Listing ListingFromRow(const Statement& row);

// Stores a listing whose id is set (ids follow registration order) and adds
// its subject to the keyword indexes unless indexLater is set.
void InsertListing(Database& db, const Listing& listing, std::string_view subjectUtf8,
                   bool indexLater = false);
// Stores listings (ids set) without adding them to the keyword indexes; for
// bulk loads, with IndexListingSubject afterwards.
void InsertListingsUnindexed(Database& db, const std::vector<Listing>& listings);
// Adds a stored listing's subject to the keyword indexes (SQLite's FTS5
// tables; PostgreSQL keeps its index on the listings table by itself).
void IndexListingSubject(Database& db, std::int64_t id, std::string_view subjectUtf8);
// After a bulk load: merges the index segments and refreshes the planner's
// statistics.
void OptimizeListingIndexes(Database& db);
std::int64_t NextListingId(Database& db);
// Keeps a removed listing's id from being given again.
void RetireListingId(Database& db, std::int64_t id);
std::optional<Listing> FindListing(Database& db, std::int64_t id);

void InsertMarket(Database& db, const MarketInfo& market);
std::vector<MarketInfo> LoadMarkets(Database& db);

// Listing URL on its market's site.
std::string ListingUrl(std::string_view marketUrl, std::int64_t listingId);

} // namespace pelorind
