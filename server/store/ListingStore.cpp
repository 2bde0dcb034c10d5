/*
 * Reads and writes listings and markets through the Database wrapper, whichever backend it runs
 * on. A listing row holds only the listing's own fields; the market name, grade, safe dealing and
 * login kind are joined in from markets at read time, so kListingColumns and ListingFromRow must
 * name the same columns in the same order. Inserts take the subject twice: the code page 949 copy
 * inside the Listing is stored, and a separate UTF-8 copy feeds the keyword tables that only
 * SQLite keeps. Callers set ids from NextListingId, which also counts ids recorded by
 * RetireListingId.
 */
#include "server/store/ListingStore.h"

#include "server/store/Database.h"
#include "server/store/KeywordIndex.h"

#include <algorithm>

namespace pelorind {

// ListingFromRow reads by position: 0 is the listing id, 7 the market's grade that becomes
// marketRank, and 19 category2.
const char* const kListingColumns =
    "l.listing_id, l.market_id, m.name, l.subject, l.url, l.price_text, l.price_value, m.grade, "
    "l.is_donation, m.safe_dealing, m.login_kind, l.prepaid_phone, l.cheat_number, "
    "l.cheat_count, l.reg_time, l.item_kind, l.dealing_kind, l.seller_kind, l.category1, "
    "l.category2";

// Reads a row shaped by kListingColumns; seller and image are not among its columns and stay
// empty.
Listing ListingFromRow(const Statement& row) {
    Listing l;
    l.id = row.Int(0);
    l.marketId = static_cast<int>(row.Int(1));
    l.marketName = row.Text(2);
    l.subject = row.Text(3);
    l.url = row.Text(4);
    l.priceText = row.Text(5);
    l.priceValue = row.Int(6);
    l.marketRank = static_cast<int>(row.Int(7));
    l.isDonation = static_cast<int>(row.Int(8));
    l.safeDealing = static_cast<int>(row.Int(9));
    l.loginKind = static_cast<int>(row.Int(10));
    l.prepaidPhone = static_cast<int>(row.Int(11));
    l.cheatNumber = row.Text(12);
    l.cheatCount = static_cast<int>(row.Int(13));
    l.regTime = row.Int(14);
    l.itemKind = static_cast<int>(row.Int(15));
    l.dealingKind = static_cast<int>(row.Int(16));
    l.sellerKind = static_cast<int>(row.Int(17));
    l.category1 = static_cast<int>(row.Int(18));
    l.category2 = static_cast<int>(row.Int(19));
    return l;
}

// Writes only the listings table's own columns; the market attributes in the Listing are not
// stored here, because reads join them from markets. With indexLater set, IndexListingSubject must
// follow, or the subject stays out of the SQLite keyword tables.
void InsertListing(Database& db, const Listing& l, std::string_view subjectUtf8, bool indexLater) {
    db.Cached("INSERT INTO listings(listing_id, market_id, category1, category2, subject, url, "
              "price_text, price_value, is_donation, prepaid_phone, cheat_number, cheat_count, "
              "reg_time, item_kind, dealing_kind, seller_kind) "
              "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
        .BindAll(l.id, l.marketId, l.category1, l.category2, l.subject, l.url, l.priceText,
                 l.priceValue, l.isDonation, l.prepaidPhone, l.cheatNumber, l.cheatCount, l.regTime,
                 l.itemKind, l.dealingKind, l.sellerKind)
        .Run();
    if (!indexLater) {
        IndexListingSubject(db, l.id, subjectUtf8);
    }
}

void InsertListingsUnindexed(Database& db, const std::vector<Listing>& listings) {
    // Many rows per statement: on PostgreSQL one round trip per row would
    // cost more than the rows themselves.
    constexpr std::size_t kRowsPerStatement = 200;
    const std::string head =
        "INSERT INTO listings(listing_id, market_id, category1, category2, subject, url, "
        "price_text, price_value, is_donation, prepaid_phone, cheat_number, cheat_count, "
        "reg_time, item_kind, dealing_kind, seller_kind) VALUES";
    const std::string row = "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    // Batches of up to 200 rows: 450 listings become statements of 200, 200 and 50 rows, so at
    // most two distinct SQL texts reach Cached per call.
    for (std::size_t first = 0; first < listings.size(); first += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, listings.size() - first);
        std::string sql = head;
        for (std::size_t i = 0; i < count; ++i) {
            sql += (i == 0 ? "" : ",") + row;
        }
        Statement& s = db.Cached(sql);
        // Parameter numbers run on across the rows of a batch, 16 per listing in the column order
        // of head, so a full batch binds 1 to 3200.
        int index = 0;
        for (std::size_t i = first; i < first + count; ++i) {
            const Listing& l = listings[i];
            for (auto value : {l.id, std::int64_t{l.marketId}, std::int64_t{l.category1},
                               std::int64_t{l.category2}}) {
                s.Bind(++index, value);
            }
            for (const std::string* text : {&l.subject, &l.url, &l.priceText}) {
                s.Bind(++index, *text);
            }
            for (auto value :
                 {l.priceValue, std::int64_t{l.isDonation}, std::int64_t{l.prepaidPhone}}) {
                s.Bind(++index, value);
            }
            s.Bind(++index, l.cheatNumber);
            for (auto value : {std::int64_t{l.cheatCount}, l.regTime, std::int64_t{l.itemKind},
                               std::int64_t{l.dealingKind}, std::int64_t{l.sellerKind}}) {
                s.Bind(++index, value);
            }
        }
        s.Run();
    }
}

void IndexListingSubject(Database& db, std::int64_t id, std::string_view subjectUtf8) {
    // PostgreSQL indexes listings.subject itself (see MigratePostgresKeywordSchema).
    if (db.Kind() == Backend::Sqlite) {
        IndexSubject(db, id, subjectUtf8);
    }
}

// The FTS5 'optimize' command merges each keyword table's segments into one; ANALYZE runs on both
// backends.
void OptimizeListingIndexes(Database& db) {
    if (db.Kind() == Backend::Sqlite) {
        db.Exec("INSERT INTO listing_trigram(listing_trigram) VALUES('optimize')");
        db.Exec("INSERT INTO listing_bigram(listing_bigram) VALUES('optimize')");
    }
    db.Exec("ANALYZE");
}

// The result is the larger of the highest stored id and the highest retired id, plus one. Stored
// 41 and retired 57 give 58; with both tables empty each side is 0 and the result is 1.
std::int64_t NextListingId(Database& db) {
    // A listing taken out of the store (sold at its market) retires its id:
    // an id is never given twice, or a watch would take the new listing
    // for one it has seen.
    return db
        .QueryInt("SELECT MAX(m) + 1 FROM (SELECT COALESCE(MAX(listing_id), 0) AS m FROM "
                  "listings UNION ALL SELECT COALESCE(MAX(CAST(value AS BIGINT)), 0) FROM "
                  "settings WHERE key = 'retired_listing_id') AS ids")
        .value_or(1);
}

// Keeps only the highest retired id. The upsert overwrites only when the new value is larger,
// compared as numbers so that 9 against 10 is not decided as text. Retiring 40 after 57 leaves 57.
void RetireListingId(Database& db, std::int64_t id) {
    db.Cached("INSERT INTO settings(key, value) VALUES('retired_listing_id', ?1) "
              "ON CONFLICT(key) DO UPDATE SET value = excluded.value "
              "WHERE CAST(settings.value AS BIGINT) < CAST(excluded.value AS BIGINT)")
        .Bind(1, std::to_string(id))
        .Run();
}

// Yields the listing joined with its market, or nothing when no row matches; after a hit the
// cached statement is reset so its next use starts afresh.
std::optional<Listing> FindListing(Database& db, std::int64_t id) {
    Statement& s = db.Cached(std::string("SELECT ") + kListingColumns +
                             " FROM listings l JOIN markets m USING(market_id) "
                             "WHERE l.listing_id = ?");
    s.Bind(1, id);
    if (!s.Step()) {
        return std::nullopt;
    }
    Listing listing = ListingFromRow(s);
    s.Reset();
    return listing;
}

void InsertMarket(Database& db, const MarketInfo& m) {
    db.Cached("INSERT INTO markets(market_id, name, url, rank_pos, grade, login_kind, "
              "safe_dealing) VALUES(?,?,?,?,?,?,?)")
        .BindAll(m.id, m.name, m.url, m.rankPos, m.grade, m.loginKind, m.safeDealing)
        .Run();
}

std::vector<MarketInfo> LoadMarkets(Database& db) {
    std::vector<MarketInfo> markets;
    Statement s = db.Prepare("SELECT market_id, name, url, rank_pos, grade, login_kind, "
                             "safe_dealing FROM markets ORDER BY market_id");
    while (s.Step()) {
        MarketInfo m;
        m.id = static_cast<int>(s.Int(0));
        m.name = s.Text(1);
        m.url = s.Text(2);
        m.rankPos = static_cast<int>(s.Int(3));
        m.grade = static_cast<int>(s.Int(4));
        m.loginKind = static_cast<int>(s.Int(5));
        m.safeDealing = static_cast<int>(s.Int(6));
        markets.push_back(std::move(m));
    }
    return markets;
}

// The id is appended to the market URL as given: id 42 adds "/board/view.php?no=42".
std::string ListingUrl(std::string_view marketUrl, std::int64_t listingId) {
    return std::string(marketUrl) + "/board/view.php?no=" + std::to_string(listingId);
}

} // namespace pelorind
