/*
 * Turns listings pushed by a market into stored listings and reports what became of each one. Take
 * handles a whole batch inside one database transaction. For each listing it derives a state and
 * compares a fingerprint of the sent fields with the one remembered for the market's own id. It
 * then removes, inserts or updates the listing row and remembers the new fingerprint. Ids of
 * removed, changed and new listings are gathered during the transaction and published only after
 * Transaction returns: withdrawals first, then updates, then arrivals.
 */
#include "server/ingest/ListingIntake.h"

#include "core/common/Cp949.h"
#include "server/core/EventLog.h"
#include "server/core/ServerContext.h"
#include "server/ingest/Category.h"
#include "server/ingest/StoredListings.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"
#include "server/world/WorldGenerator.h"

#include <sodium.h>

namespace pelorind::ingest {
namespace {

using Outcome = IntakeResult::Outcome;

// What a sender can change about a listing, hashed: the same listing sent
// again compares equal and changes nothing.
std::string Fingerprint(const PushedListing& p, ListingState state) {
    // Each field goes in as its length, a colon and its bytes, so shifting text between fields
    // changes the string: subject "ab" with an empty url gives "2:ab0:", while subject "a" with
    // url "b" gives "1:a1:b".
    std::string all;
    auto add = [&](std::string_view field) {
        all += std::to_string(field.size());
        all.push_back(':');
        all.append(field);
    };
    add(p.subject);
    add(p.url);
    // A missing price is an empty field; a given price is its kind number and won amount joined by
    // a slash.
    add(p.price
            ? std::to_string(static_cast<int>(p.price->kind)) + "/" + std::to_string(p.price->won)
            : "");
    add(ListingStateName(state));
    add(p.categoryHint);
    add(p.seller);
    add(p.posted ? std::to_string(*p.posted) : "");
    add(p.description);
    for (const std::string& image : p.images) {
        add(image);
    }
    // A 16-byte BLAKE2b digest with no key, written as 32 lowercase hex characters. sodium_bin2hex
    // also writes a terminating NUL, hence the extra byte that pop_back drops.
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(all.data()),
                       all.size(), nullptr, 0);
    std::string hex(sizeof hash * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), hash, sizeof hash);
    hex.pop_back();
    return hex;
}

// These are the states for which Take removes the listing row; reserved counts as still on sale.
bool Leaving(ListingState state) {
    return state == ListingState::Sold || state == ListingState::Removed;
}

// The state the sender gives, else what the subject announces.
ListingState StateOf(const PushedListing& p) {
    // Any state other than Active from the sender wins. Only an Active one is checked against the
    // subject, so a subject carrying a sold word turns an active push into Sold.
    if (p.state != ListingState::Active) {
        return p.state;
    }
    return ReadSubjectState(p.subject).value_or(ListingState::Active);
}

} // namespace

// Refused falls out of the switch to share the final return, which also covers any value outside
// the enum.
const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Stored:
        return "stored";
    case Outcome::Updated:
        return "updated";
    case Outcome::Unchanged:
        return "unchanged";
    case Outcome::Refused:
        break;
    }
    return "refused";
}

Listing ListingFromPushed(const PushedListing& p, std::int64_t now) {
    Listing l;
    l.subject = p.subject;
    l.url = p.url;
    // A price sent by the market wins; otherwise the subject is read, and then the description.
    const PriceReading price = p.price ? *p.price : ReadPrice(p.subject, p.description);
    // Only a won reading carries an amount; donation, offer and no price all store 0.
    l.priceValue = price.kind == PriceReading::Kind::Won ? price.won : 0;
    l.priceText = FormatPrice(l.priceValue);
    l.isDonation = price.kind == PriceReading::Kind::Donation ? 1 : 0;
    // A time in the future would sort the listing above everything else.
    l.regTime = p.posted ? std::min(*p.posted, now) : now;
    l.seller = p.seller;
    if (!p.images.empty()) {
        l.image = p.images.front();
    }
    // When no category can be guessed, the listing goes under OtherCategory.
    const CategoryPlace place = GuessCategory(p.subject, p.categoryHint).value_or(OtherCategory());
    l.category1 = place.top;
    l.category2 = place.leaf;
    return l;
}

std::vector<IntakeResult> ListingIntake::Take(const PushingMarket& market,
                                              const std::vector<PushedListing>& listings) {
    // One result per pushed listing, in the same order as the input.
    std::vector<IntakeResult> results(listings.size());
    std::vector<Listing> arrived;
    std::vector<std::int64_t> withdrawn;
    std::vector<std::int64_t> changed;
    // One clock reading serves the whole batch, both for reg times and for the remembered update
    // time.
    const std::int64_t now = context_.Now();
    auto db = context_.Db();
    db->Transaction([&] {
        // Emptied at the start of the body so the lists hold only what this run of the body
        // recorded.
        arrived.clear();
        withdrawn.clear();
        changed.clear();
        // New ids are handed out from here in batch order, counting up inside the transaction.
        std::int64_t nextId = NextListingId(*db);
        for (std::size_t i = 0; i < listings.size(); ++i) {
            const PushedListing& p = listings[i];
            IntakeResult& r = results[i];
            const ListingState state = StateOf(p);
            const auto known = FindKnownListing(*db, market.id, p.id);
            // Only unknown buy posts are refused; an id already remembered for this market goes on
            // even if its subject now reads as a buy post.
            if (!known && ReadPostKind(p.subject) == PostKind::Buy) {
                r = {Outcome::Refused, "a buy post offers nothing for sale", 0};
                continue;
            }
            // Starts from the remembered listing id, which is 0 for an id seen for the first time
            // or for one that was remembered without ever being stored.
            KnownListing now_known{known ? known->listingId : 0, ListingStateName(state),
                                   Fingerprint(p, state)};
            // With the same fingerprint nothing is written, not even the remembered update time.
            if (known && known->fingerprint == now_known.fingerprint) {
                r = {Outcome::Unchanged, "", known->listingId};
                continue;
            }
            if (Leaving(state)) {
                // Only an existing row is removed, and only a removal that RemoveListingRow
                // reports is announced and published. A first push that is already sold is
                // remembered with listing id 0 and reported Stored with id 0.
                if (now_known.listingId != 0 && RemoveListingRow(*db, now_known.listingId)) {
                    context_.Announce(*db, "listing-gone", std::to_string(now_known.listingId));
                    withdrawn.push_back(now_known.listingId);
                }
                r = {known ? Outcome::Updated : Outcome::Stored, "", now_known.listingId};
            } else if (p.subject.empty() || p.url.empty()) {
                // A sold listing may come with its id alone; a live one may not.
                r = {Outcome::Refused, "subject and url are needed for a listing on sale", 0};
                continue;
            } else {
                Listing l = ListingFromPushed(p, now);
                l.marketId = market.id;
                CopyMarketAttributes(*db, l);
                // Id 0 means there is no row yet. For example, a market id first sent as sold and
                // later sent as on sale arrives here as known, gets a new id and is reported
                // Updated.
                if (now_known.listingId == 0) {
                    l.id = nextId++;
                    now_known.listingId = l.id;
                    InsertListing(*db, l, pelorin::Cp949ToUtf8(l.subject));
                    context_.RunStoreSteps(*db, l, ServerContext::Stored::New);
                    // Other nodes match it when the transaction commits.
                    context_.Announce(*db, "listing", std::to_string(l.id));
                    arrived.push_back(l);
                    r = {known ? Outcome::Updated : Outcome::Stored, "", l.id};
                } else {
                    // Changed (or back on sale): no second alert.
                    l.id = now_known.listingId;
                    UpdateListingRow(*db, l);
                    context_.RunStoreSteps(*db, l, ServerContext::Stored::Changed);
                    context_.Announce(*db, "listing-changed", std::to_string(l.id));
                    changed.push_back(l.id);
                    r = {Outcome::Updated, "", l.id};
                }
            }
            // Reached for stored, updated and withdrawn listings, never for refused or unchanged
            // ones; it records the new fingerprint and state under the market's id.
            RememberListing(*db, market.id, p.id, now_known, now);
        }
    });
    // Runs after Transaction has returned, so nothing is published while the rows are still being
    // written.
    for (std::int64_t id : withdrawn) {
        context_.PublishWithdrawal(id);
    }
    for (std::int64_t id : changed) {
        // A failing update is logged and the loop goes on, so one listing's failure neither stops
        // the others nor loses the results.
        try {
            context_.PublishUpdate(id);
        } catch (const std::exception& e) {
            LogEvent(LogLevel::Error, "update_failed",
                     {{"listing", std::to_string(id)}, {"error", e.what()}});
        }
    }
    for (const Listing& listing : arrived) {
        try {
            // Each listing inserted in this batch is handed to PublishArrival once; a failure is
            // logged, not rethrown.
            context_.PublishArrival(listing);
        } catch (const std::exception& e) {
            LogEvent(LogLevel::Error, "arrival_failed",
                     {{"listing", std::to_string(listing.id)}, {"error", e.what()}});
        }
    }
    return results;
}

} // namespace pelorind::ingest
