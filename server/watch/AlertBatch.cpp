// The alert filter over a batch of arriving listings: the items of all of
// them, the states of every watch on those items and the changed states go
// in one statement each (or one per few hundred rows), so that a listing
// matched by a hundred watches costs no hundred visits to the database.
#include "server/store/Database.h"
#include "server/watch/ClusterAlerts.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace pelorind::watch {
namespace {

// Rows of one multi-row statement at most, well inside both databases'
// limits on parameters.
constexpr std::size_t kRowsPerStatement = 400;

std::string Placeholders(std::size_t count, const char* one) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += (i == 0 ? "" : ", ") + std::string(one);
    }
    return out;
}

using StateKey = std::pair<std::int64_t, std::int32_t>; // item, watch

// What the watches remember of the items: only those that have alerted on
// an item have a row.
std::map<StateKey, ItemAlertState> StatesOf(Database& db,
                                            const std::vector<std::int64_t>& clusterIds) {
    std::map<StateKey, ItemAlertState> states;
    for (std::size_t from = 0; from < clusterIds.size(); from += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, clusterIds.size() - from);
        auto read = db.Prepare("SELECT cluster_id, watch_id, baseline, last_alerted, armed FROM "
                               "watch_item_alerts WHERE cluster_id IN (" +
                               Placeholders(count, "?") + ")");
        for (std::size_t i = 0; i < count; ++i) {
            read.Bind(static_cast<int>(i) + 1, clusterIds[from + i]);
        }
        while (read.Step()) {
            states[{read.Int(0), static_cast<std::int32_t>(read.Int(1))}] = {
                true, read.Int(2), read.Int(3), read.Int(4) != 0};
        }
    }
    return states;
}

void WriteStates(Database& db, const std::map<StateKey, ItemAlertState>& changed) {
    std::vector<std::pair<StateKey, ItemAlertState>> rows(changed.begin(), changed.end());
    for (std::size_t from = 0; from < rows.size(); from += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, rows.size() - from);
        // Watches deleted meanwhile are skipped.
        auto write = db.Prepare(
            "INSERT INTO watch_item_alerts(cluster_id, watch_id, baseline, last_alerted, armed) "
            "SELECT * FROM (VALUES " +
            Placeholders(count, "(CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), "
                                "CAST(? AS BIGINT), CAST(? AS BIGINT))") +
            ") AS v WHERE EXISTS(SELECT 1 FROM watches WHERE watch_id = v.column2) "
            "ON CONFLICT(cluster_id, watch_id) DO UPDATE SET baseline = excluded.baseline, "
            "last_alerted = excluded.last_alerted, armed = excluded.armed");
        int index = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            const auto& [key, state] = rows[i];
            write.Bind(++index, key.first);
            write.Bind(++index, std::int64_t{key.second});
            write.Bind(++index, state.baseline);
            write.Bind(++index, state.lastAlerted);
            write.Bind(++index, std::int64_t{state.armed ? 1 : 0});
        }
        write.Run();
    }
}

} // namespace

void ClusterAlerts::FilterBatch(Database& db, const std::vector<const Listing*>& listings,
                                const std::vector<std::optional<cluster::ClusterPrice>>& items,
                                std::vector<std::vector<WatchHit>>& hits) const {
    // The hits of watches that alert on every listing stay; the others are
    // decided per item below.
    std::vector<std::vector<std::pair<WatchHit, AlertSettings>>> perItem(listings.size());
    bool anyItem = false;
    for (std::size_t i = 0; i < listings.size(); ++i) {
        std::vector<WatchHit> every;
        for (WatchHit& hit : hits[i]) {
            const AlertSettings settings = SettingsOf(hit.watchId);
            if (settings.everyListing) {
                every.push_back(std::move(hit));
            } else {
                perItem[i].emplace_back(std::move(hit), settings);
            }
        }
        hits[i] = std::move(every);
        if (!perItem[i].empty() && items[i]) {
            anyItem = true;
        }
    }
    if (!anyItem) {
        // Listings in no cluster (stored before clusters were kept) alert
        // as every listing did.
        for (std::size_t i = 0; i < listings.size(); ++i) {
            for (auto& [hit, settings] : perItem[i]) {
                hits[i].push_back(std::move(hit));
            }
        }
        return;
    }
    const auto decide = [&] {
        std::vector<std::int64_t> clusterIds;
        for (const auto& item : items) {
            if (item) {
                clusterIds.push_back(item->clusterId);
            }
        }
        std::sort(clusterIds.begin(), clusterIds.end());
        clusterIds.erase(std::unique(clusterIds.begin(), clusterIds.end()), clusterIds.end());
        auto states = StatesOf(db, clusterIds);
        std::map<StateKey, ItemAlertState> changed;
        // In arrival order: a second listing of an item sees what the first
        // did to the watch's state.
        for (std::size_t i = 0; i < listings.size(); ++i) {
            const auto& item = items[i];
            for (auto& [hit, settings] : perItem[i]) {
                if (!item) {
                    hits[i].push_back(std::move(hit));
                    continue;
                }
                const StateKey key{item->clusterId, hit.watchId};
                ItemAlertState& state = states[key];
                const ItemAlertState before = state;
                if (DecideAlert(settings, state, item->price) != AlertKind::None) {
                    hits[i].push_back(hit);
                }
                if (!(state == before)) {
                    changed[key] = state;
                }
            }
        }
        WriteStates(db, changed);
    };
    if (db.InTransaction()) {
        decide();
    } else {
        db.Transaction(decide);
    }
}

} // namespace pelorind::watch
