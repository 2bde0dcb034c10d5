#pragma once

#include "server/store/Listing.h"
#include "server/store/MarketInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelorind {

// A world whose listings come with the truth beside them: which item each
// one shows and how it came (the first post, a cross-post on another
// market, a repost on the same market, a repost under a reworded subject,
// a repost at a lower price). Sellers own several items, different sellers
// sell the same models, and some markets do not tell the seller: what a
// benchmark of the item clusters needs to count missed and wrong links.
struct LabelledListing {
    enum class Kind { First, CrossPost, Repost, RenamedRepost, PriceDrop };
    Listing listing;
    std::int64_t item = 0;
    Kind kind = Kind::First;
};

struct LabelledWorldOptions {
    std::uint64_t seed = 1;
    int items = 5000;
    int sellers = 1500;
    std::int64_t start = 0; // Unix seconds; first posts over spanDays after it
    int spanDays = 30;
};

// Every fifth market (by id) keeps its sellers to itself.
bool MarketTellsSeller(int marketId);

// The listings in registration order, ids from 1.
std::vector<LabelledListing> MakeLabelledWorld(const LabelledWorldOptions& options,
                                               const std::vector<MarketInfo>& markets);

// The handle of a generated seller, numbered.
std::string GeneratedSeller(std::uint64_t number);
// The seller of a listing the feeder adds: one of a few thousand, drawn by
// the world's seed and the listing's id; empty on a market that does not
// tell its sellers.
std::string WorldSeller(std::uint64_t seed, std::int64_t listingId, int marketId);

} // namespace pelorind
