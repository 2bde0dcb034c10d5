#include "server/cluster/ClusterStore.h"

#include "server/cluster/SubjectKey.h"
#include "server/store/Database.h"

#include <algorithm>
#include <array>

namespace pelorind::cluster {
namespace {

struct Candidate {
    Sighting sighting;
    std::int64_t clusterId = 0;
    bool onMarket = false; // its cluster is on the arriving listing's market
};

// The newest listings that share with the arriving one what a rule looks
// for: its image, its seller, its subject key on its market (a repost), its
// subject key at its price (a cross-post). One statement, each branch an
// indexed range read to a cap, with whether the candidate's cluster is
// already on the arriving listing's market.
constexpr const char* kCandidates = R"sql(
SELECT c.listing_id, c.cluster_id, c.market_id, c.seller, c.subject_key, c.image, c.price,
  c.seen_at, c.traits,
  EXISTS(SELECT 1 FROM cluster_markets m WHERE m.cluster_id = c.cluster_id AND m.market_id = ?3)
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

std::vector<Candidate> ReadCandidates(Database& db, const Sighting& arriving,
                                      const std::string& key, const LinkCaps& caps) {
    const LinkLimits& limits = caps.limits;
    const bool keyed = static_cast<int>(arriving.words.size()) >= limits.subjectMinWords;
    Statement& s = db.Cached(kCandidates);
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
        c.sighting.words = WordsOfKey(s.Text(4));
        c.sighting.image = s.Text(5);
        c.sighting.price = s.Int(6);
        c.sighting.seenAt = s.Int(7);
        c.sighting.traits = static_cast<int>(s.Int(8));
        c.onMarket = s.Int(9) != 0;
        out.push_back(std::move(c));
    }
    s.Reset();
    return out;
}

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
    const auto last = [&]() -> std::int64_t {
        Statement& s = db.Cached("SELECT price FROM clusters WHERE cluster_id = ?");
        s.Bind(1, clusterId);
        const std::int64_t p = s.Step() ? s.Int(0) : 0;
        s.Reset();
        return p;
    }();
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
    db.Cached("DELETE FROM cluster_prices WHERE cluster_id = ?1 AND point_id <= (SELECT "
              "point_id FROM cluster_prices WHERE cluster_id = ?1 ORDER BY point_id DESC "
              "LIMIT 1 OFFSET ?2)")
        .BindAll(clusterId, static_cast<std::int64_t>(caps.priceHistory))
        .Run();
}

void NoteSeller(Database& db, const Sighting& s, int fraudReports) {
    if (s.seller.empty()) {
        return;
    }
    db.Cached("INSERT INTO sellers(seller, first_seen, fraud_reports) VALUES(?1, ?2, ?3) "
              "ON CONFLICT(seller) DO UPDATE SET fraud_reports = CASE WHEN ?3 > "
              "sellers.fraud_reports THEN ?3 ELSE sellers.fraud_reports END, first_seen = "
              "CASE WHEN ?2 < sellers.first_seen THEN ?2 ELSE sellers.first_seen END")
        .BindAll(s.seller, s.seenAt, static_cast<std::int64_t>(std::max(0, fraudReports)))
        .Run();
    db.Cached("INSERT INTO seller_markets(seller, market_id) VALUES(?, ?) ON CONFLICT DO NOTHING")
        .BindAll(s.seller, s.marketId)
        .Run();
}

} // namespace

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
    for (const Candidate& c : candidates) {
        const LinkReason reason = Decide(arriving, c.sighting, caps.limits);
        if (Rank(reason) > Rank(result.reason) ||
            (best && reason == result.reason && c.sighting.seenAt > best->sighting.seenAt)) {
            result.reason = reason;
            best = &c;
        }
    }
    if (best) {
        result.clusterId = best->clusterId;
        result.repost = best->onMarket;
        db.Cached("UPDATE clusters SET listings = listings + 1, reposts = reposts + ?1, last_seen "
                  "= CASE WHEN ?2 > last_seen THEN ?2 ELSE last_seen END WHERE cluster_id = ?3")
            .BindAll(static_cast<std::int64_t>(result.repost ? 1 : 0), arriving.seenAt,
                     result.clusterId)
            .Run();
    } else {
        result.clusterId = arriving.listingId;
        db.Cached("INSERT INTO clusters(cluster_id, first_seen, last_seen, listings, reposts, "
                  "price, previous_price) VALUES(?1, ?2, ?2, 1, 0, 0, 0)")
            .BindAll(result.clusterId, arriving.seenAt)
            .Run();
    }
    db.Cached("INSERT INTO cluster_markets(cluster_id, market_id) VALUES(?, ?) "
              "ON CONFLICT DO NOTHING")
        .BindAll(result.clusterId, arriving.marketId)
        .Run();
    db.Cached("INSERT INTO cluster_listings(listing_id, cluster_id, market_id, seller, "
              "subject_key, image, price, seen_at, traits) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .BindAll(arriving.listingId, result.clusterId, arriving.marketId, arriving.seller, key,
                 arriving.image, arriving.price, arriving.seenAt, arriving.traits)
        .Run();
    AddPrice(db, result.clusterId, arriving.listingId, arriving.price, arriving.seenAt, caps);
    NoteSeller(db, arriving, fraudReports);
    return result;
}

bool RecordPrice(Database& db, std::int64_t listingId, std::int64_t price, std::int64_t at,
                 const LinkCaps& caps) {
    const auto clusterId = ClusterIdOf(db, listingId);
    if (!clusterId) {
        return false;
    }
    const std::int64_t believable = BelievablePrice(price);
    db.Cached("UPDATE cluster_listings SET price = ? WHERE listing_id = ?")
        .BindAll(believable, listingId)
        .Run();
    AddPrice(db, *clusterId, listingId, believable, at, caps);
    return true;
}

} // namespace pelorind::cluster
