/*
 * Links each arriving listing to a cluster of listings of the same item, and keeps per-cluster
 * counts, prices and markets, and per-seller tallies, in SQL tables that MigrateClusterSchema
 * creates. LinkListing reads candidates with one four-branch query, asks Decide for each, keeps
 * the best by rule rank and then by recency, and writes the link through WriteLink. On PostgreSQL,
 * WriteLink sends all the pieces of kLinkWrites as one WITH statement. On SQLite it runs each
 * piece apart and skips those that are not wanted. RecordPrice handles later price changes of a
 * stored listing, and AddPrice trims each cluster's history to LinkCaps::priceHistory points.
 */
#include "server/cluster/ClusterStore.h"

#include "server/cluster/SubjectKey.h"
#include "server/store/Database.h"

#include <algorithm>
#include <array>

namespace pelorind::cluster {
namespace {

struct Candidate {
    Sighting sighting;
    // The cluster this earlier listing was linked to, which the arriving listing joins if this
    // candidate wins.
    std::int64_t clusterId = 0;
    bool onMarket = false;         // its cluster is on the arriving listing's market
    std::int64_t clusterPrice = 0; // its cluster's latest price
};

// The newest listings that share with the arriving one what a rule looks
// for: its image, its seller, its subject key on its market (a repost), its
// subject key at its price (a cross-post). One statement, each branch an
// indexed range read to a cap, with whether the candidate's cluster is
// already on the arriving listing's market, and the cluster's price.
constexpr const char* kCandidates = R"sql(
SELECT c.listing_id, c.cluster_id, c.market_id, c.seller, c.subject_key, c.image, c.price,
  c.seen_at, c.traits,
  EXISTS(SELECT 1 FROM cluster_markets m WHERE m.cluster_id = c.cluster_id AND m.market_id = ?3),
  (SELECT k.price FROM clusters k WHERE k.cluster_id = c.cluster_id)
FROM (
  SELECT * FROM (SELECT * FROM cluster_listings WHERE ?1 <> '' AND image = ?1 AND seen_at >= ?5
    ORDER BY seen_at DESC LIMIT ?8) AS by_image
  UNION ALL
  SELECT * FROM (SELECT * FROM cluster_listings WHERE ?2 <> '' AND seller = ?2 AND seen_at >= ?5
    ORDER BY seen_at DESC LIMIT ?8) AS by_seller
  UNION ALL
  SELECT * FROM (SELECT * FROM cluster_listings WHERE ?4 <> '' AND subject_key = ?4
    AND market_id = ?3 AND seen_at >= ?6 ORDER BY seen_at DESC LIMIT ?8) AS by_market
  UNION ALL
  SELECT * FROM (SELECT * FROM cluster_listings WHERE ?4 <> '' AND subject_key = ?4
    AND price = ?9 AND seen_at >= ?7 ORDER BY seen_at DESC LIMIT ?8) AS by_price
) AS c)sql";

// An empty image, seller or key turns its branch off through the `<> ''` guards. A listing found
// by several branches comes back once per branch, which only repeats a comparison in LinkListing.
// The image and seller branches share the seller window. For example, with seenAt 10,000,000 and
// the default 60 days, rows seen before 4,816,000 are skipped, while rows seen after the arriving
// listing are still read.
std::vector<Candidate> ReadCandidates(Database& db, const Sighting& arriving,
                                      const std::string& key, const LinkCaps& caps) {
    const LinkLimits& limits = caps.limits;
    // With fewer words than subjectMinWords, the key is bound empty, so both subject branches read
    // nothing, just as Decide refuses the subject and market rules for such a listing.
    const bool keyed = static_cast<int>(arriving.words.size()) >= limits.subjectMinWords;
    Statement& s = db.Cached(kCandidates);
    // An unknown price binds as -1 rather than 0, so that listings with no price (stored as 0) are
    // not all matched to each other by the price branch.
    s.BindAll(arriving.image, arriving.seller, arriving.marketId, keyed ? key : std::string(),
              arriving.seenAt - limits.sellerWindowSeconds,
              arriving.seenAt - limits.marketWindowSeconds,
              arriving.seenAt - limits.subjectWindowSeconds,
              static_cast<std::int64_t>(caps.candidatesPerRule),
              arriving.price > 0 ? arriving.price : std::int64_t{-1});
    std::vector<Candidate> out;
    while (s.Step()) {
        Candidate c;
        c.sighting.listingId = s.Int(0);
        c.clusterId = s.Int(1);
        c.sighting.marketId = static_cast<int>(s.Int(2));
        c.sighting.seller = s.Text(3);
        // The stored key is the arriving words joined by single spaces, so splitting it gives back
        // the same list, sorted when those words were sorted, as WordOverlap's set intersection
        // needs.
        c.sighting.words = WordsOfKey(s.Text(4));
        c.sighting.image = s.Text(5);
        c.sighting.price = s.Int(6);
        c.sighting.seenAt = s.Int(7);
        c.sighting.traits = static_cast<int>(s.Int(8));
        c.onMarket = s.Int(9) != 0;
        // A cluster with no clusters row reads as price 0, the same as no known price.
        c.clusterPrice = s.IsNull(10) ? 0 : s.Int(10);
        out.push_back(std::move(c));
    }
    // The statement is cached and reused, so it must be reset before the next call binds it.
    s.Reset();
    return out;
}

// Image beats seller, which beats the subject and market rules; those two tie, so neither replaces
// the other once chosen. None ranks 0, so any rule beats no candidate.
int Rank(LinkReason reason) {
    switch (reason) {
    case LinkReason::SameImage:
        return 3;
    case LinkReason::SameSeller:
        return 2;
    case LinkReason::SameSubject:
    case LinkReason::SameMarket:
        return 1;
    case LinkReason::None:
        break;
    }
    return 0;
}

// Builds the same space-joined form that SubjectKey produces and WordsOfKey splits, so the
// arriving key compares equal to stored subject_key values.
std::string JoinWords(const std::vector<std::string>& words) {
    std::string key;
    for (const std::string& word : words) {
        key += (key.empty() ? "" : " ") + word;
    }
    return key;
}

// Appends a price change to the cluster's history and drops what is beyond
// the cap.
void AddPrice(Database& db, std::int64_t clusterId, std::int64_t listingId, std::int64_t price,
              std::int64_t at, const LinkCaps& caps) {
    // Reads the cluster's current price; a missing cluster reads as 0.
    const auto last = [&]() -> std::int64_t {
        Statement& s = db.Cached("SELECT price FROM clusters WHERE cluster_id = ?");
        s.Bind(1, clusterId);
        const std::int64_t p = s.Step() ? s.Int(0) : 0;
        s.Reset();
        return p;
    }();
    // An unknown price (0 after BelievablePrice) or an unchanged one adds no point and leaves
    // previous_price as it is.
    if (price <= 0 || price == last) {
        return;
    }
    db.Cached("UPDATE clusters SET previous_price = price, price = ? WHERE cluster_id = ?")
        .BindAll(price, clusterId)
        .Run();
    db.Cached("INSERT INTO cluster_prices(cluster_id, seen_at, price, listing_id) "
              "VALUES(?, ?, ?, ?)")
        .BindAll(clusterId, at, price, listingId)
        .Run();
    // The subquery finds the point at offset priceHistory counted from the newest, and the delete
    // drops it and every older one. For example, with cap 32 and 33 points, the oldest goes and 32
    // remain. With 32 or fewer, the subquery gives NULL, the comparison is never true, and nothing
    // is deleted.
    db.Cached("DELETE FROM cluster_prices WHERE cluster_id = ?1 AND point_id <= (SELECT "
              "point_id FROM cluster_prices WHERE cluster_id = ?1 ORDER BY point_id DESC "
              "LIMIT 1 OFFSET ?2)")
        .BindAll(clusterId, static_cast<std::int64_t>(caps.priceHistory))
        .Run();
}

// The writes of one linked listing. Parameters, the same in every piece:
// ?1 cluster, ?2 seen at, ?3 price (0 unknown), ?4 repost (0/1), ?5 price
// changed (0/1), ?6 market, ?7 listing, ?8 seller, ?9 subject key, ?10
// image, ?11 traits, ?12 fraud reports, ?13 price points kept before the
// next. A piece binds the parameters up to the highest it names.
struct WritePiece {
    const char* sql;
    // The highest ?N the piece names; BindFirst binds ?1 through this one.
    int parameters;
    // On SQLite, decides whether the piece runs; on PostgreSQL, every piece runs and its own SQL
    // guard (?5 = 1, ?8 <> '') does the filtering.
    enum class When { Always, PriceChanged, SellerKnown } when;
};
// The first piece starts a cluster with one listing and no reposts, or adds to an existing one:
// listings +1, reposts + ?4, last_seen only moves forward, and price shifts into previous_price
// only when ?5 is 1. The sellers piece keeps the largest fraud count and the earliest first_seen
// it has been given.
constexpr std::array<WritePiece, 7> kLinkWrites{{
    {"INSERT INTO clusters(cluster_id, first_seen, last_seen, listings, reposts, price, "
     "previous_price) VALUES(?1, ?2, ?2, 1, 0, ?3, 0) ON CONFLICT(cluster_id) DO UPDATE SET "
     "listings = clusters.listings + 1, reposts = clusters.reposts + ?4, last_seen = CASE WHEN "
     "?2 > clusters.last_seen THEN ?2 ELSE clusters.last_seen END, price = CASE WHEN ?5 = 1 "
     "THEN ?3 ELSE clusters.price END, previous_price = CASE WHEN ?5 = 1 THEN clusters.price "
     "ELSE clusters.previous_price END",
     5, WritePiece::When::Always},
    {"INSERT INTO cluster_markets(cluster_id, market_id) VALUES(?1, ?6) ON CONFLICT DO NOTHING", 6,
     WritePiece::When::Always},
    {"INSERT INTO cluster_listings(listing_id, cluster_id, market_id, seller, subject_key, "
     "image, price, seen_at, traits) VALUES(?7, ?1, ?6, ?8, ?9, ?10, ?3, ?2, ?11)",
     11, WritePiece::When::Always},
    {"INSERT INTO cluster_prices(cluster_id, seen_at, price, listing_id) SELECT ?1, ?2, ?3, ?7 "
     "WHERE ?5 = 1",
     7, WritePiece::When::PriceChanged},
    {"INSERT INTO sellers(seller, first_seen, fraud_reports) SELECT ?8, ?2, ?12 WHERE ?8 <> '' "
     "ON CONFLICT(seller) DO UPDATE SET fraud_reports = CASE WHEN ?12 > sellers.fraud_reports "
     "THEN ?12 ELSE sellers.fraud_reports END, first_seen = CASE WHEN ?2 < sellers.first_seen "
     "THEN ?2 ELSE sellers.first_seen END",
     12, WritePiece::When::SellerKnown},
    {"INSERT INTO seller_markets(seller, market_id) SELECT ?8, ?6 WHERE ?8 <> '' ON CONFLICT DO "
     "NOTHING",
     8, WritePiece::When::SellerKnown},
    // The trim goes last: on PostgreSQL the pieces before it are the WITH
    // clauses of one statement, and it is the statement.
    {"DELETE FROM cluster_prices WHERE ?5 = 1 AND cluster_id = ?1 AND point_id <= (SELECT "
     "point_id FROM cluster_prices WHERE cluster_id = ?1 ORDER BY point_id DESC LIMIT 1 OFFSET "
     "?13)",
     13, WritePiece::When::PriceChanged},
}};

// The thirteen values in the order of ?1 to ?13, as the comment on WritePiece lists them;
// BindFirst relies on this order.
struct LinkWrite {
    std::int64_t cluster, seenAt, price, repost, priceChanged, market, listing;
    std::string seller, key, image;
    std::int64_t traits, fraudReports, pointsKept;
};

// Binds the integers ?1 to ?7, the texts ?8 to ?10, then the integers ?11 to ?13, stopping at
// count. For example, count 6 binds cluster to market only, and count 13 binds every field.
void BindFirst(Statement& s, const LinkWrite& w, int count) {
    const std::array<std::int64_t, 7> head{w.cluster,      w.seenAt, w.price,  w.repost,
                                           w.priceChanged, w.market, w.listing};
    for (int i = 1; i <= std::min(count, 7); ++i) {
        s.Bind(i, head[static_cast<std::size_t>(i - 1)]);
    }
    const std::array<const std::string*, 3> texts{&w.seller, &w.key, &w.image};
    for (int i = 8; i <= std::min(count, 10); ++i) {
        s.Bind(i, *texts[static_cast<std::size_t>(i - 8)]);
    }
    const std::array<std::int64_t, 3> tail{w.traits, w.fraudReports, w.pointsKept};
    for (int i = 11; i <= count; ++i) {
        s.Bind(i, tail[static_cast<std::size_t>(i - 11)]);
    }
}

// The PostgreSQL form: every piece in one statement (one round trip), the
// pieces not wanted kept out by their own conditions.
std::string OneStatement() {
    std::string sql = "WITH ";
    // Every piece but the last becomes a data-modifying CTE named w0, w1 and so on, with RETURNING
    // 1. For example: "WITH w0 AS (INSERT ... RETURNING 1), w1 AS (...) DELETE ...". PostgreSQL
    // runs such CTEs even though nothing reads them.
    for (std::size_t i = 0; i + 1 < kLinkWrites.size(); ++i) {
        sql +=
            (i ? ", w" : "w") + std::to_string(i) + " AS (" + kLinkWrites[i].sql + " RETURNING 1)";
    }
    return sql + " " + kLinkWrites.back().sql;
}

void WriteLink(Database& db, const LinkWrite& w, bool priceChanged, bool sellerKnown) {
    if (db.Kind() == Backend::Postgres) {
        // Built once per process, since kLinkWrites is constant.
        static const std::string sql = OneStatement();
        Statement& s = db.Cached(sql);
        // The combined statement names ?1 to ?13, the trim's count.
        BindFirst(s, w, kLinkWrites.back().parameters);
        s.Run();
        return;
    }
    // SQLite: statements cost no round trip; those not wanted are left out.
    for (const WritePiece& piece : kLinkWrites) {
        if ((piece.when == WritePiece::When::PriceChanged && !priceChanged) ||
            (piece.when == WritePiece::When::SellerKnown && !sellerKnown)) {
            continue;
        }
        Statement& s = db.Cached(piece.sql);
        BindFirst(s, w, piece.parameters);
        s.Run();
    }
}

} // namespace

// The second step adds the composite indexes that serve ReadCandidates' by_market branch (subject,
// market, time) and by_price branch (subject, price, time), and drops the plain subject index they
// cover.
void MigrateClusterSchema(Database& db) {
    static const std::vector<std::string> steps = {
        R"sql(
CREATE TABLE cluster_listings(
  listing_id INTEGER NOT NULL PRIMARY KEY,
  cluster_id INTEGER NOT NULL,
  market_id INTEGER NOT NULL,
  seller TEXT NOT NULL,
  subject_key TEXT NOT NULL,
  image TEXT NOT NULL,
  price INTEGER NOT NULL,
  seen_at INTEGER NOT NULL,
  traits INTEGER NOT NULL);
CREATE INDEX cluster_listings_cluster ON cluster_listings(cluster_id, seen_at);
CREATE INDEX cluster_listings_seller ON cluster_listings(seller, seen_at);
CREATE INDEX cluster_listings_subject ON cluster_listings(subject_key, seen_at);
CREATE INDEX cluster_listings_image ON cluster_listings(image, seen_at);
CREATE TABLE clusters(
  cluster_id INTEGER NOT NULL PRIMARY KEY,
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  listings INTEGER NOT NULL,
  reposts INTEGER NOT NULL,
  price INTEGER NOT NULL,
  previous_price INTEGER NOT NULL);
CREATE TABLE cluster_markets(
  cluster_id INTEGER NOT NULL,
  market_id INTEGER NOT NULL,
  PRIMARY KEY(cluster_id, market_id));
CREATE TABLE cluster_prices(
  point_id INTEGER PRIMARY KEY AUTOINCREMENT,
  cluster_id INTEGER NOT NULL,
  seen_at INTEGER NOT NULL,
  price INTEGER NOT NULL,
  listing_id INTEGER NOT NULL);
CREATE INDEX cluster_prices_cluster ON cluster_prices(cluster_id, point_id);
CREATE TABLE sellers(
  seller TEXT NOT NULL PRIMARY KEY,
  first_seen INTEGER NOT NULL,
  fraud_reports INTEGER NOT NULL);
CREATE TABLE seller_markets(
  seller TEXT NOT NULL,
  market_id INTEGER NOT NULL,
  PRIMARY KEY(seller, market_id));
)sql",
        // Reposts are looked up by subject on their market, cross-posts by
        // subject at their price.
        R"sql(
CREATE INDEX cluster_listings_subject_market ON cluster_listings(subject_key, market_id, seen_at);
CREATE INDEX cluster_listings_subject_price ON cluster_listings(subject_key, price, seen_at);
DROP INDEX cluster_listings_subject;
)sql",
    };
    db.Migrate("cluster", steps);
}

LinkResult LinkListing(Database& db, const Sighting& arriving, int fraudReports,
                       const LinkCaps& caps) {
    const std::string key = JoinWords(arriving.words);
    const std::vector<Candidate> candidates = ReadCandidates(db, arriving, key, caps);
    LinkResult result;
    const Candidate* best = nullptr;
    // A candidate replaces the current best when its rule ranks higher, or when it has the same
    // rule and was seen later. Candidates for which Decide says None never win, so an arriving
    // listing with no match keeps best null.
    for (const Candidate& c : candidates) {
        const LinkReason reason = Decide(arriving, c.sighting, caps.limits);
        if (Rank(reason) > Rank(result.reason) ||
            (best && reason == result.reason && c.sighting.seenAt > best->sighting.seenAt)) {
            result.reason = reason;
            best = &c;
        }
    }
    // With no match, the listing starts its own cluster, whose id is its own listing id.
    result.clusterId = best ? best->clusterId : arriving.listingId;
    // onMarket was read before this listing's market row is written, so a repost means the cluster
    // was already on this market before this arrival.
    result.repost = best && best->onMarket;
    // With no match, any known price counts as a change, so a new cluster records its first point.
    // For example, 500000 against a cluster price of 500000 gives false, and no point is added.
    const bool priceChanged =
        arriving.price > 0 && arriving.price != (best ? best->clusterPrice : 0);
    // With cap 32 on PostgreSQL, the trim cannot see the new point, so it keeps the 31 newest
    // older points; with the new one, that makes 32. On SQLite, offset 32 does the same after the
    // insert. Fraud counts below zero are stored as 0.
    WriteLink(db,
              {result.clusterId, arriving.seenAt, arriving.price, result.repost ? 1 : 0,
               priceChanged ? 1 : 0, arriving.marketId, arriving.listingId, arriving.seller, key,
               arriving.image, arriving.traits, std::max(0, fraudReports),
               // PostgreSQL trims in the same statement as it adds the point,
               // so it sees the history without it.
               db.Kind() == Backend::Postgres ? caps.priceHistory - 1 : caps.priceHistory},
              priceChanged, !arriving.seller.empty());
    return result;
}

bool RecordPrice(Database& db, std::int64_t listingId, std::int64_t price, std::int64_t at,
                 const LinkCaps& caps) {
    // A listing that was never linked writes nothing and returns false.
    const auto clusterId = ClusterIdOf(db, listingId);
    if (!clusterId) {
        return false;
    }
    // The listing row stores the believable price, possibly 0. AddPrice ignores 0, so an
    // unbelievable price clears the listing's price but leaves the cluster's price and history as
    // they were.
    const std::int64_t believable = BelievablePrice(price);
    db.Cached("UPDATE cluster_listings SET price = ? WHERE listing_id = ?")
        .BindAll(believable, listingId)
        .Run();
    AddPrice(db, *clusterId, listingId, believable, at, caps);
    return true;
}

} // namespace pelorind::cluster
