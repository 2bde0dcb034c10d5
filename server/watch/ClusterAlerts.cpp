/*
 * Keeps each watch's alert settings in a mutex-guarded map, mirrored in the watch_alert_settings
 * table, and decides which of a listing's watch matches become alerts. Load fills the map from the
 * table, Store writes a row and then the map, Reload re-reads one row, and Forget drops an entry.
 * Filter and Decide pass every-listing matches straight through. Other matches are judged by
 * DecideAlert against the watch's state for the listing's cluster in watch_item_alerts, and each
 * changed state is written back. PruneCold deletes the states of clusters not seen since a given
 * time.
 */
#include "server/watch/ClusterAlerts.h"

#include "server/cluster/ClusterStore.h"
#include "server/store/Database.h"

#include <algorithm>
#include <charconv>

namespace pelorind::watch {
namespace {

// Accepts only the whole text as decimal digits within 0..max: with max 90, "25" gives 25, while
// "91", "-1", " 5" and "" give nullopt. The ten-character cap rejects long inputs before the range
// test.
std::optional<int> SmallNumber(const std::string& text, int max) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.size() > 10 || ec != std::errc() || end != text.data() + text.size() ||
        value < 0 || value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// One migration step creates both tables. ON DELETE CASCADE removes a watch's rows with the watch,
// since the SQLite backend turns foreign keys on. The watch_id index serves lookups by watch,
// which the (cluster_id, watch_id) key cannot.
void MigrateClusterAlertSchema(Database& db) {
    static const std::vector<std::string> steps = {
        R"sql(
CREATE TABLE watch_alert_settings(
  watch_id INTEGER NOT NULL PRIMARY KEY REFERENCES watches(watch_id) ON DELETE CASCADE,
  every_listing INTEGER NOT NULL,
  price_drop INTEGER NOT NULL);
CREATE TABLE watch_item_alerts(
  cluster_id INTEGER NOT NULL,
  watch_id INTEGER NOT NULL REFERENCES watches(watch_id) ON DELETE CASCADE,
  baseline INTEGER NOT NULL,
  last_alerted INTEGER NOT NULL,
  armed INTEGER NOT NULL,
  PRIMARY KEY(cluster_id, watch_id));
CREATE INDEX watch_item_alerts_watch ON watch_item_alerts(watch_id);
)sql",
    };
    db.Migrate("watch-alerts", steps);
}

// The rows are read with the lock held, so SettingsOf never sees a half-filled map. Unlike Reload,
// rows holding the defaults enter the map too, and SettingsOf answers the same for them either
// way.
void ClusterAlerts::Load(Database& db) {
    auto all = db.Prepare("SELECT watch_id, every_listing, price_drop FROM watch_alert_settings");
    std::lock_guard lock(mutex_);
    settings_.clear();
    while (all.Step()) {
        settings_[static_cast<std::int32_t>(all.Int(0))] = {all.Int(1) != 0,
                                                            static_cast<int>(all.Int(2))};
    }
}

// Reads outside the lock and updates under it. A missing row or a default one erases the entry,
// keeping the map to non-default settings. Reset lets the cached statement be reused.
void ClusterAlerts::Reload(Database& db, std::int32_t watchId) {
    Statement& s =
        db.Cached("SELECT every_listing, price_drop FROM watch_alert_settings WHERE watch_id = ?");
    s.Bind(1, std::int64_t{watchId});
    std::optional<AlertSettings> found;
    if (s.Step()) {
        found = AlertSettings{s.Int(0) != 0, static_cast<int>(s.Int(1))};
    }
    s.Reset();
    std::lock_guard lock(mutex_);
    if (found && !(*found == AlertSettings{})) {
        settings_[watchId] = *found;
    } else {
        settings_.erase(watchId);
    }
}

// Only the memory changes; the stored rows go with the watch through the cascade.
void ClusterAlerts::Forget(std::int32_t watchId) {
    std::lock_guard lock(mutex_);
    settings_.erase(watchId);
}

// An absent watch reads as the defaults: once per item, no price drops.
AlertSettings ClusterAlerts::SettingsOf(std::int32_t watchId) const {
    std::lock_guard lock(mutex_);
    const auto it = settings_.find(watchId);
    return it == settings_.end() ? AlertSettings{} : it->second;
}

// The row is upserted first, so a failing write throws before the map changes and memory never
// runs ahead of the store.
void ClusterAlerts::Store(Database& db, std::int32_t watchId, const AlertSettings& settings) {
    db.Transaction([&] {
        db.Cached("INSERT INTO watch_alert_settings(watch_id, every_listing, price_drop) "
                  "VALUES(?1, ?2, ?3) ON CONFLICT(watch_id) DO UPDATE SET every_listing = ?2, "
                  "price_drop = ?3")
            .BindAll(std::int64_t{watchId}, std::int64_t{settings.everyListing ? 1 : 0},
                     std::int64_t{settings.priceDropPercent})
            .Run();
    });
    std::lock_guard lock(mutex_);
    settings_[watchId] = settings;
}

// A transaction opens only when some match is not every-listing, since only those can write state.
// With no matches, or only every-listing ones, Decide runs without one.
std::vector<WatchHit> ClusterAlerts::Filter(Database& db, const Listing& listing,
                                            std::vector<WatchHit> hits, Came came) const {
    const bool remembers = std::any_of(hits.begin(), hits.end(), [&](const WatchHit& hit) {
        return !SettingsOf(hit.watchId).everyListing;
    });
    if (!remembers) {
        return Decide(db, listing, std::move(hits), came); // writes nothing
    }
    std::vector<WatchHit> out;
    db.Transaction([&] { out = Decide(db, listing, std::move(hits), came); });
    return out;
}

// The subquery picks at most limit alert rows of cold clusters, but the DELETE removes every row
// of the picked cluster ids. With limit 2 and one cold cluster holding three watches' rows, three
// rows go. The return is the connection's change count for this statement.
int ClusterAlerts::PruneCold(Database& db, std::int64_t coldBefore, int limit) {
    db.Cached("DELETE FROM watch_item_alerts WHERE cluster_id IN (SELECT a.cluster_id FROM "
              "watch_item_alerts a JOIN clusters c ON c.cluster_id = a.cluster_id WHERE "
              "c.last_seen < ? LIMIT ?)")
        .BindAll(coldBefore, static_cast<std::int64_t>(limit))
        .Run();
    return db.Changes();
}

// For a changed listing, every-listing watches and watches without a threshold are dropped. The
// rest split into pass-through matches and per-item ones needing the cluster's state.
std::vector<WatchHit> ClusterAlerts::Decide(Database& db, const Listing& listing,
                                            std::vector<WatchHit> hits, Came came) const {
    const bool changed = came == Came::Changed;
    std::vector<std::pair<WatchHit, AlertSettings>> perItem;
    std::vector<WatchHit> out;
    for (WatchHit& hit : hits) {
        const AlertSettings settings = SettingsOf(hit.watchId);
        if (changed && (settings.everyListing || settings.priceDropPercent <= 0)) {
            continue; // no new listing, and no line to cross
        }
        if (settings.everyListing) {
            out.push_back(std::move(hit));
        } else {
            perItem.emplace_back(std::move(hit), settings);
        }
    }
    if (perItem.empty()) {
        return out;
    }
    const auto item = cluster::ClusterPriceOf(db, listing.id);
    // A changed listing outside any cluster raises nothing.
    if (!item && changed) {
        return out;
    }
    if (!item) {
        for (auto& [hit, settings] : perItem) {
            out.push_back(std::move(hit));
        }
        return out;
    }
    {
        // What each watch remembers of the item: only the watches that have
        // alerted on it have a row.
        std::unordered_map<std::int32_t, ItemAlertState> states;
        // One query loads the state of every watch on this cluster. A watch without a row gets a
        // default state (known false) through operator[] below.
        Statement& read = db.Cached("SELECT watch_id, baseline, last_alerted, armed FROM "
                                    "watch_item_alerts WHERE cluster_id = ?");
        read.Bind(1, item->clusterId);
        while (read.Step()) {
            states[static_cast<std::int32_t>(read.Int(0))] = {true, read.Int(1), read.Int(2),
                                                              read.Int(3) != 0};
        }
        read.Reset();
        // The row is written only while the watch still exists, so a watch deleted meanwhile gets
        // no row.
        Statement& write = db.Cached(
            "INSERT INTO watch_item_alerts(cluster_id, watch_id, baseline, last_alerted, armed) "
            "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS(SELECT 1 FROM watches WHERE watch_id = ?2) "
            "ON CONFLICT(cluster_id, watch_id) DO UPDATE SET baseline = ?3, last_alerted = ?4, "
            "armed = ?5");
        for (auto& [hit, settings] : perItem) {
            ItemAlertState& state = states[hit.watchId];
            if (changed && !state.known) {
                continue; // the item's first alert comes with a listing
            }
            // Worked case at 10%: baseline 10000 and armed, price 9000. The line is 10000 - 1000 =
            // 9000, so this gives PriceDrop, lastAlerted becomes 9000 and armed becomes false, and
            // the row is written.
            const ItemAlertState before = state;
            if (DecideAlert(settings, state, item->price) != AlertKind::None) {
                out.push_back(hit);
            }
            if (!(state == before)) {
                // Rewinds the cached statement and clears the previous watch's bindings before
                // this one's.
                write.Reset();
                write
                    .BindAll(item->clusterId, std::int64_t{hit.watchId}, state.baseline,
                             state.lastAlerted, std::int64_t{state.armed ? 1 : 0})
                    .Run();
            }
        }
    }
    return out;
}

// Accepts exactly three fields. For example, {"17","1","25"} gives watch 17, every listing, 25%. A
// watch id of 0, a flag other than 0 or 1, or a percent over kMaxPriceDropPercent gives nullopt.
std::optional<AlertRequest> ParseAlertRequest(const std::vector<std::string>& fields) {
    if (fields.size() != 3) {
        return std::nullopt;
    }
    const auto watchId = SmallNumber(fields[0], 2'000'000'000);
    const auto every = SmallNumber(fields[1], 1);
    const auto percent = SmallNumber(fields[2], kMaxPriceDropPercent);
    if (!watchId || *watchId == 0 || !every || !percent) {
        return std::nullopt;
    }
    return AlertRequest{*watchId, {*every == 1, *percent}};
}

} // namespace pelorind::watch
