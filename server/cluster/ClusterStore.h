#pragma once

#include "server/cluster/LinkRules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorind {
class Database;
}

namespace pelorind::cluster {

// Bounds on the work one arrival costs, whatever the store holds.
struct LinkCaps {
    int candidatesPerRule = 16; // newest listings read per indexed lookup
    int priceHistory = 32;      // price changes kept per cluster
    LinkLimits limits;
};

struct LinkResult {
    std::int64_t clusterId = 0; // the first listing's id
    LinkReason reason = LinkReason::None;
    bool repost = false; // the cluster was already on this market
};

struct PricePoint {
    std::int64_t seenAt = 0;
    std::int64_t price = 0;
    std::int64_t listingId = 0;
};

// What a cluster tells of the item.
struct ClusterFacts {
    std::int64_t clusterId = 0;
    int markets = 0;
    int reposts = 0;
    int listings = 0;
    std::int64_t firstSeen = 0;
    std::int64_t price = 0;          // the latest believable price, 0 if none
    std::int64_t previousPrice = 0;  // the one before it, 0 if none
    std::vector<PricePoint> history; // oldest first, at most LinkCaps::priceHistory
};

// What the store knows of a seller handle.
struct SellerFacts {
    std::string seller;
    std::int64_t firstSeen = 0;
    int listings30Days = 0;
    int markets = 0;
    int fraudReports = 0;
};

void MigrateClusterSchema(Database& db);

// Links a newly stored listing to the cluster of the same item, or starts
// one; runs inside the transaction that stores the listing. fraudReports is
// the count the listing carries (CheatCount).
LinkResult LinkListing(Database& db, const Sighting& arriving, int fraudReports,
                       const LinkCaps& caps = {});

// A stored listing's price changed at its market: its cluster's price
// history follows. Returns false when the listing is in no cluster.
bool RecordPrice(Database& db, std::int64_t listingId, std::int64_t price, std::int64_t at,
                 const LinkCaps& caps = {});

std::optional<std::int64_t> ClusterIdOf(Database& db, std::int64_t listingId);

struct ClusterPrice {
    std::int64_t clusterId = 0;
    std::int64_t price = 0; // the latest believable price, 0 if none
};
std::optional<ClusterPrice> ClusterPriceOf(Database& db, std::int64_t listingId);
// What the clusters know of listings, in the order asked; listings in no
// cluster are left out. Three statements whatever the number of ids.
struct ListingFacts {
    std::int64_t listingId = 0;
    ClusterFacts cluster;
    std::optional<SellerFacts> seller;
};
std::vector<ListingFacts> FactsOfListings(Database& db, const std::vector<std::int64_t>& ids,
                                          std::int64_t now);
std::optional<ClusterFacts> ClusterFactsOf(Database& db, std::int64_t listingId);
std::optional<SellerFacts> SellerFactsOf(Database& db, std::int64_t listingId, std::int64_t now);

} // namespace pelorind::cluster
