/*
 * Reads the cluster and seller facts of listings from the database. FactsOfListings handles a
 * batch in at most three statements: listings with their clusters, the clusters' price histories,
 * then the sellers' records. It joins the rows in memory in the order asked, and the
 * single-listing functions call it with one id. Lists bound into IN clauses are padded so each
 * statement's text comes in only a few shapes for the statement cache.
 */
#include "server/cluster/ClusterStore.h"
#include "server/store/Database.h"

#include <algorithm>
#include <map>

namespace pelorind::cluster {
namespace {

// "(?first, ?first+1, ...)" for count values.
std::string Placeholders(int first, std::size_t count) {
    std::string out = "(";
    for (std::size_t i = 0; i < count; ++i) {
        // Placeholders are numbered from first, so Placeholders(3, 2) gives "(?3, ?4)" and can
        // follow ?1 and ?2 bound elsewhere.
        out += (i ? ", ?" : "?") + std::to_string(first + static_cast<int>(i));
    }
    return out + ")";
}

// Lists of values padded (with their last) to a few lengths, so that the
// statements of every list length are prepared once, not once per length.
template <typename T> std::vector<T> Padded(std::vector<T> values) {
    // 3 values become 8, 40 become 100 and 150 stay 150; repeats of the last value leave an IN
    // clause's matches unchanged, and an empty list stays empty.
    const std::size_t length = values.size() <= 8 ? 8 : std::max<std::size_t>(values.size(), 100);
    if (!values.empty()) {
        values.resize(length, values.back());
    }
    return values;
}

} // namespace

std::optional<std::int64_t> ClusterIdOf(Database& db, std::int64_t listingId) {
    Statement& s = db.Cached("SELECT cluster_id FROM cluster_listings WHERE listing_id = ?");
    s.Bind(1, listingId);
    std::optional<std::int64_t> id;
    if (s.Step()) {
        id = s.Int(0);
    }
    // Reset lets the cached statement be bound again on the next call; nullopt means the listing
    // is in no cluster.
    s.Reset();
    return id;
}

std::optional<ClusterPrice> ClusterPriceOf(Database& db, std::int64_t listingId) {
    Statement& s = db.Cached("SELECT c.cluster_id, c.price FROM cluster_listings l JOIN "
                             "clusters c ON c.cluster_id = l.cluster_id WHERE l.listing_id = ?");
    s.Bind(1, listingId);
    std::optional<ClusterPrice> found;
    if (s.Step()) {
        found = ClusterPrice{s.Int(0), s.Int(1)};
    }
    s.Reset();
    return found;
}

std::vector<ListingFacts> FactsOfListings(Database& db, const std::vector<std::int64_t>& asked,
                                          std::int64_t now) {
    std::vector<ListingFacts> out;
    if (asked.empty()) {
        return out;
    }
    const std::vector<std::int64_t> ids = Padded(asked);
    Statement& s = db.Cached(
        "SELECT l.listing_id, c.cluster_id, c.first_seen, c.listings, c.reposts, c.price, "
        "c.previous_price, (SELECT count(*) FROM cluster_markets m WHERE m.cluster_id = "
        "c.cluster_id), l.seller FROM cluster_listings l JOIN clusters c ON c.cluster_id = "
        "l.cluster_id WHERE l.listing_id IN " +
        Placeholders(1, ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        s.Bind(static_cast<int>(i + 1), ids[i]);
    }
    // Keyed by listing id; each entry holds the listing's cluster facts and its seller, which is
    // empty when there is none.
    std::map<std::int64_t, std::pair<ClusterFacts, std::string>> found;
    while (s.Step()) {
        ClusterFacts f;
        f.clusterId = s.Int(1);
        f.firstSeen = s.Int(2);
        f.listings = static_cast<int>(s.Int(3));
        f.reposts = static_cast<int>(s.Int(4));
        f.price = s.Int(5);
        f.previousPrice = s.Int(6);
        f.markets = static_cast<int>(s.Int(7));
        found[s.Int(0)] = {std::move(f), s.Text(8)};
    }
    s.Reset();
    if (found.empty()) {
        return out;
    }
    // The price histories of the clusters and the records of the sellers,
    // one statement each.
    std::vector<std::int64_t> clusters;
    std::vector<std::string> sellers;
    // Several listings may share a cluster, and its id then repeats in the IN list without
    // changing the rows returned.
    for (const auto& [id, entry] : found) {
        clusters.push_back(entry.first.clusterId);
        if (!entry.second.empty()) {
            sellers.push_back(entry.second);
        }
    }
    clusters = Padded(std::move(clusters));
    sellers = Padded(std::move(sellers));
    std::map<std::int64_t, std::vector<PricePoint>> histories;
    Statement& h = db.Cached("SELECT cluster_id, seen_at, price, listing_id FROM cluster_prices "
                             "WHERE cluster_id IN " +
                             Placeholders(1, clusters.size()) + " ORDER BY cluster_id, point_id");
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        h.Bind(static_cast<int>(i + 1), clusters[i]);
    }
    while (h.Step()) {
        // The ORDER BY gives each cluster's history in point_id order.
        histories[h.Int(0)].push_back({h.Int(1), h.Int(2), h.Int(3)});
    }
    h.Reset();
    std::map<std::string, SellerFacts> records;
    if (!sellers.empty()) {
        // ?1 is the start of the last 30 days and ?2 caps how many recent listings are counted, so
        // a seller's recent count never exceeds 10000.
        constexpr std::int64_t kMonth = 30 * 86400;
        constexpr std::int64_t kMostCounted = 10000;
        Statement& r = db.Cached(
            "SELECT s.seller, s.first_seen, s.fraud_reports, (SELECT count(*) FROM "
            "seller_markets m WHERE m.seller = s.seller), (SELECT count(*) FROM (SELECT 1 FROM "
            "cluster_listings r WHERE r.seller = s.seller AND r.seen_at >= ?1 LIMIT ?2) AS "
            "recent) FROM sellers s WHERE s.seller IN " +
            Placeholders(3, sellers.size()));
        r.Bind(1, now - kMonth).Bind(2, kMostCounted);
        for (std::size_t i = 0; i < sellers.size(); ++i) {
            r.Bind(static_cast<int>(i + 3), sellers[i]);
        }
        while (r.Step()) {
            // A seller with no row here leaves the listing's seller fact empty below.
            records[r.Text(0)] =
                SellerFacts{r.Text(0), r.Int(1), static_cast<int>(r.Int(4)),
                            static_cast<int>(r.Int(3)), static_cast<int>(r.Int(2))};
        }
        r.Reset();
    }
    // Walking asked rather than found keeps the caller's order, skips listings outside any cluster
    // and repeats a listing asked for twice.
    for (const std::int64_t id : asked) {
        const auto it = found.find(id);
        if (it == found.end()) {
            continue;
        }
        ListingFacts f{id, it->second.first, std::nullopt};
        // operator[] gives an empty history to a cluster with no price points.
        f.cluster.history = histories[f.cluster.clusterId];
        if (const auto seller = records.find(it->second.second); seller != records.end()) {
            f.seller = seller->second;
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::optional<ClusterFacts> ClusterFactsOf(Database& db, std::int64_t listingId) {
    // now is 0 because only the cluster part is kept, and it does not depend on now.
    auto facts = FactsOfListings(db, {listingId}, 0);
    return facts.empty() ? std::nullopt : std::optional<ClusterFacts>(facts[0].cluster);
}

std::optional<SellerFacts> SellerFactsOf(Database& db, std::int64_t listingId, std::int64_t now) {
    auto facts = FactsOfListings(db, {listingId}, now);
    return facts.empty() ? std::nullopt : facts[0].seller;
}

} // namespace pelorind::cluster
