#pragma once

#include "server/ingest/MarketAccess.h"
#include "server/ingest/PushedLine.h"
#include "server/store/Listing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelorind {
class ServerContext;
}

namespace pelorind::ingest {

// What became of one listing a market sent.
struct IntakeResult {
    enum class Outcome { Stored, Updated, Unchanged, Refused };
    Outcome outcome = Outcome::Refused;
    std::string reason; // for Refused
    std::int64_t listingId = 0;
};
const char* OutcomeName(IntakeResult::Outcome outcome);

// Takes listings from a market into the store by the feeder's road: new
// ones are stored and indexed in one transaction, announced to the other
// nodes when it commits, then handed to the arrival hooks (the watch
// matcher) once. The market's own id makes it idempotent: the same id
// updates its listing (subject, price, address, category) without a second
// alert; "sold" and "removed" take the listing out of search results and
// undelivered watch hits; a listing sent again unchanged changes nothing.
// Buy posts are refused: they offer nothing for sale.
class ListingIntake {
public:
    explicit ListingIntake(ServerContext& context) : context_(context) {}

    std::vector<IntakeResult> Take(const PushingMarket& market,
                                   const std::vector<PushedListing>& listings);

private:
    ServerContext& context_;
};

// The listing row a pushed listing becomes (id and market attributes left
// to the caller).
Listing ListingFromPushed(const PushedListing& pushed, std::int64_t now);

} // namespace pelorind::ingest
