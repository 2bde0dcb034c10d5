#include "server/watch/StoredHits.h"

#include "server/store/Database.h"

#include <algorithm>

namespace pelorind::watch {
namespace {

// A PostgreSQL array literal of texts.
template <typename T, typename F> std::string ArrayLiteral(const std::vector<T>& items, F text) {
    std::string out = "{";
    for (const auto& item : items) {
        if (out.size() > 1) {
            out.push_back(',');
        }
        out.push_back('"');
        for (char c : text(item)) {
            if (c == '"' || c == '\\') {
                out.push_back('\\');
            }
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out + "}";
}

} // namespace

std::size_t StoreHitsOnce(Database& db, std::int64_t listingId, const std::vector<WatchHit>& hits,
                          const std::string& row, std::int64_t now,
                          const PendingHits::Limits& limits, bool claim) {
    std::size_t stored = 0;
    [&] {
        if (claim) {
            db.Cached("INSERT INTO watch_arrivals(listing_id, matched_at) VALUES(?, ?) "
                      "ON CONFLICT DO NOTHING")
                .BindAll(listingId, now)
                .Run();
            if (db.Changes() == 0) {
                return; // another node stores them
            }
        }
        // One statement for all hits of the listing (watches deleted
        // meanwhile are skipped), one for the per-member bound.
        const auto memberIds = ArrayLiteral(hits, [](const WatchHit& h) { return h.memberId; });
        // A change in place refreshes a hit of the listing still undelivered.
        db.Cached(std::string("INSERT INTO watch_hits(member_id, watch_id, listing_id, "
                              "matched_at, row) SELECT v.m, v.w, ?3, ?4, ?5 FROM "
                              "unnest(?1::text[], ?2::bigint[]) AS v(m, w) WHERE EXISTS(SELECT 1 "
                              "FROM watches WHERE watch_id = v.w AND member_id = v.m) ") +
                  (claim ? "ON CONFLICT DO NOTHING"
                         : "ON CONFLICT(watch_id, listing_id) DO UPDATE SET matched_at = "
                           "excluded.matched_at, row = excluded.row"))
            .BindAll(
                memberIds,
                ArrayLiteral(hits, [](const WatchHit& h) { return std::to_string(h.watchId); }),
                listingId, now, row)
            .Run();
        stored = static_cast<std::size_t>(db.Changes());
        // Beyond the per-member bound the oldest go; FD00 never hands out
        // more than the newest anyway, so this only keeps the table small and
        // need not run for every listing.
        if (listingId % 16 == 0) {
            db.Cached("DELETE FROM watch_hits WHERE hit_id IN (SELECT hit_id FROM (SELECT "
                      "hit_id, row_number() OVER (PARTITION BY member_id ORDER BY hit_id DESC) "
                      "AS n FROM watch_hits WHERE member_id = ANY(?1::text[])) AS ranked WHERE "
                      "n > ?2)")
                .BindAll(memberIds, static_cast<std::int64_t>(limits.perMember))
                .Run();
        }
        if (listingId % 64 == 0) {
            const std::int64_t oldest = now - limits.maxAgeSeconds;
            db.Cached("DELETE FROM watch_hits WHERE matched_at < ?").Bind(1, oldest).Run();
            db.Cached("DELETE FROM watch_arrivals WHERE matched_at < ?").Bind(1, oldest).Run();
        }
    }();
    return stored;
}

std::vector<PendingHit> TakeStoredHits(Database& db, const std::string& memberId, std::size_t max,
                                       std::int64_t notBefore, std::size_t keep) {
    // The oldest `max` of the member's newest `keep` hits; older ones are
    // past the bound and go. Every scan leaves its hits dead at the top of
    // the hit_id index until the next vacuum, so the statement is written
    // to give the planner no reason to look up that end (it does for a
    // merge join on hit_id, or a range of matched_at): the hits to take go
    // in as an array and the age is compared as an expression. Planned
    // otherwise, one scan in a few dozen took tens of milliseconds.
    auto& take = db.Cached(
        "WITH newest AS (SELECT hit_id FROM watch_hits WHERE member_id = ?1 AND "
        "matched_at + 0 >= ?2 ORDER BY hit_id DESC LIMIT ?3 FOR UPDATE SKIP LOCKED), "
        "dropped AS (DELETE FROM watch_hits WHERE member_id = ?1 AND hit_id < (SELECT "
        "MIN(hit_id) FROM newest)) "
        "DELETE FROM watch_hits WHERE hit_id = ANY(ARRAY(SELECT hit_id FROM newest ORDER BY "
        "hit_id LIMIT ?4)) RETURNING hit_id, watch_id, listing_id, matched_at, row");
    take.BindAll(memberId, notBefore, static_cast<std::int64_t>(keep),
                 static_cast<std::int64_t>(max));
    std::vector<PendingHit> hits;
    while (take.Step()) {
        PendingHit hit;
        hit.seq = static_cast<std::uint64_t>(take.Int(0));
        hit.watchId = static_cast<std::int32_t>(take.Int(1));
        hit.listingId = take.Int(2);
        hit.matchedAt = take.Int(3);
        hit.row = std::make_shared<const std::string>(take.Text(4));
        hits.push_back(std::move(hit));
    }
    take.Reset();
    std::sort(hits.begin(), hits.end(),
              [](const PendingHit& a, const PendingHit& b) { return a.seq < b.seq; });
    return hits;
}

void PutBackStoredHits(Database& db, const std::string& memberId,
                       const std::vector<PendingHit>& hits) {
    for (const auto& hit : hits) {
        db.Cached("INSERT INTO watch_hits(hit_id, member_id, watch_id, listing_id, matched_at, "
                  "row) SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS(SELECT 1 FROM watches WHERE "
                  "watch_id = ?3 AND member_id = ?2) ON CONFLICT DO NOTHING")
            .BindAll(static_cast<std::int64_t>(hit.seq), memberId, std::int64_t{hit.watchId},
                     hit.listingId, hit.matchedAt, *hit.row)
            .Run();
    }
}

} // namespace pelorind::watch
