/*
 * Turns a stored listing into the Sighting the rules read: cleaned seller, subject words,
 * believable price, capped image key and packed traits.
 */
#include "server/cluster/Sightings.h"

#include "server/cluster/SubjectKey.h"

namespace pelorind::cluster {

namespace {
constexpr std::size_t kMaxImageKeyBytes = 512;
}

Sighting SightingOf(const Listing& listing) {
    Sighting s;
    s.listingId = listing.id;
    s.marketId = listing.marketId;
    s.seller = SellerHandle(listing.seller);
    s.words = SubjectWords(listing.subject);
    s.price = listing.isDonation != 0 ? 0 : BelievablePrice(listing.priceValue);
    s.seenAt = listing.regTime;
    s.image = listing.image.substr(0, kMaxImageKeyBytes);
    // For example, item 2, dealing 1 and seller 3 give 213.
    s.traits = listing.itemKind * 100 + listing.dealingKind * 10 + listing.sellerKind;
    return s;
}

} // namespace pelorind::cluster
