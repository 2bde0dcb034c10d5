#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind::cluster {

// What the linking rules know of one listing.
struct Sighting {
    std::int64_t listingId = 0;
    int marketId = 0;
    std::string seller;             // the market's handle as sent; empty when unknown
    std::vector<std::string> words; // SubjectWords
    std::int64_t price = 0;         // won; 0 when unknown or not believable
    std::int64_t seenAt = 0;        // Unix seconds
    std::string image;              // first image URL or hash; empty when unknown
    int traits = 0; // what the listing states of itself: condition, dealing, seller kind
};

struct LinkLimits {
    // Same subject and traits, sellers not both known: the same price, this
    // soon.
    std::int64_t subjectWindowSeconds = 86400;
    int subjectMinWords = 1;
    // ... or on the same market, within this time, at the same price or one
    // lowered by at most this share.
    std::int64_t marketWindowSeconds = 14 * 86400;
    double marketPriceDrop = 0.25;
    // Same seller: this much of the subject shared, prices within this
    // factor, within this time.
    double sellerMinOverlap = 0.6;
    double sellerPriceFactor = 1.3;
    std::int64_t sellerWindowSeconds = 60 * 86400;
    // Same image: prices within this factor.
    double imagePriceFactor = 2.0;
};

enum class LinkReason { None, SameImage, SameSeller, SameSubject, SameMarket };
const char* LinkReasonName(LinkReason reason);

// Whether an arriving listing is the same item as one seen before, and by
// which rule. Two different known sellers never link: two people selling
// the same model are two items, and a handle only links to itself. Nor do
// subjects whose numbers differ (iPhone 12 and 13, 128 and 256 GB).
LinkReason Decide(const Sighting& arriving, const Sighting& known, const LinkLimits& limits = {});

// A price the rules may use: 0 for none, negative, or beyond any listing
// (a typo or a placeholder like 999999999).
std::int64_t BelievablePrice(std::int64_t won);

// Trims the handle a market sent; nothing else is folded, so a look-alike
// handle ("se11er", a trailing dot) stays someone else.
std::string SellerHandle(std::string_view sent);

} // namespace pelorind::cluster
