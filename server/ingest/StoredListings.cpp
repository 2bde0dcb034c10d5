/*
 * Maintains the ingest_listings map from a market's external id to a listing id, state and
 * fingerprint. It also edits or removes rows of the listings table while keeping the keyword
 * indexes in step. Subjects are held in code page 949 in the table, and the index helpers get
 * UTF-8. The old subject is read before each change because taking it out of the SQLite indexes
 * needs that exact text.
 */
#include "server/ingest/StoredListings.h"

#include "core/common/Cp949.h"
#include "server/search/Keywords.h"
#include "server/store/Database.h"
#include "server/store/KeywordIndex.h"
#include "server/store/ListingStore.h"

namespace pelorind::ingest {
namespace {

// SQLite's keyword indexes are contentless: an entry goes by naming the
// text it was made from. PostgreSQL's live on the row itself.
void UnindexSubject(Database& db, std::int64_t listingId, std::string_view subjectCp949) {
    if (db.Kind() != Backend::Sqlite) {
        return;
    }
    // The delete must repeat the text as it was indexed, in UTF-8 and as the same bigram document.
    const std::string utf8 = pelorin::Cp949ToUtf8(subjectCp949);
    db.Cached("INSERT INTO listing_trigram(listing_trigram, rowid, subject) "
              "VALUES('delete', ?, ?)")
        .BindAll(listingId, utf8)
        .Run();
    db.Cached("INSERT INTO listing_bigram(listing_bigram, rowid, pairs) VALUES('delete', ?, ?)")
        .BindAll(listingId, BigramDocument(utf8))
        .Run();
}

std::optional<std::string> StoredSubject(Database& db, std::int64_t listingId) {
    Statement& s = db.Cached("SELECT subject FROM listings WHERE listing_id = ?");
    s.Bind(1, listingId);
    std::optional<std::string> subject;
    if (s.Step()) {
        subject = s.Text(0);
    }
    s.Reset();
    return subject;
}

} // namespace

std::optional<KnownListing> FindKnownListing(Database& db, int marketId,
                                             std::string_view externalId) {
    Statement& s = db.Cached("SELECT listing_id, state, fingerprint FROM ingest_listings "
                             "WHERE market_id = ? AND external_id = ?");
    s.BindAll(marketId, externalId);
    std::optional<KnownListing> known;
    // No row gives nullopt, which means the external id has not been seen for that market.
    if (s.Step()) {
        known = KnownListing{s.Int(0), s.Text(1), s.Text(2)};
    }
    s.Reset();
    return known;
}

void RememberListing(Database& db, int marketId, std::string_view externalId,
                     const KnownListing& known, std::int64_t now) {
    // An upsert keyed on market and external id, so a second report of one entry overwrites the
    // first.
    db.Cached("INSERT INTO ingest_listings(market_id, external_id, listing_id, state, "
              "fingerprint, updated_at) VALUES(?, ?, ?, ?, ?, ?) "
              "ON CONFLICT(market_id, external_id) DO UPDATE SET listing_id = excluded.listing_id, "
              "state = excluded.state, fingerprint = excluded.fingerprint, "
              "updated_at = excluded.updated_at")
        .BindAll(marketId, externalId, known.listingId, known.state, known.fingerprint, now)
        .Run();
}

void UpdateListingRow(Database& db, const Listing& l) {
    const std::optional<std::string> old = StoredSubject(db, l.id);
    // A listing id with no stored row is inserted afresh, with its subject converted to UTF-8 for
    // indexing.
    if (!old) {
        InsertListing(db, l, pelorin::Cp949ToUtf8(l.subject));
        return;
    }
    db.Cached("UPDATE listings SET subject = ?, url = ?, price_text = ?, price_value = ?, "
              "is_donation = ?, category1 = ?, category2 = ? WHERE listing_id = ?")
        .BindAll(l.subject, l.url, l.priceText, l.priceValue, l.isDonation, l.category1,
                 l.category2, l.id)
        .Run();
    // The indexes are rebuilt only when the subject text changed; a new price with the same
    // subject leaves them alone.
    if (*old != l.subject) {
        UnindexSubject(db, l.id, *old);
        IndexListingSubject(db, l.id, pelorin::Cp949ToUtf8(l.subject));
    }
}

bool RemoveListingRow(Database& db, std::int64_t listingId) {
    const std::optional<std::string> old = StoredSubject(db, listingId);
    if (!old) {
        return false;
    }
    // Unindexing goes first, while the old subject is still at hand.
    UnindexSubject(db, listingId, *old);
    db.Cached("DELETE FROM listings WHERE listing_id = ?").Bind(1, listingId).Run();
    RetireListingId(db, listingId);
    return true;
}

void CopyMarketAttributes(Database& db, Listing& l) {
    Statement& s =
        db.Cached("SELECT name, grade, login_kind, safe_dealing FROM markets WHERE market_id = ?");
    s.Bind(1, l.marketId);
    // An unknown market id leaves the listing's market fields as they were.
    if (s.Step()) {
        l.marketName = s.Text(0);
        l.marketRank = static_cast<int>(s.Int(1));
        l.loginKind = static_cast<int>(s.Int(2));
        l.safeDealing = static_cast<int>(s.Int(3));
    }
    s.Reset();
}

} // namespace pelorind::ingest
