#pragma once

#include "server/cluster/ClusterStore.h"
#include "server/store/Listing.h"
#include "server/watch/AlertRules.h"
#include "server/watch/WatchMatcher.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelorind {
class Database;
}

namespace pelorind::watch {

// The watches' alert settings (kept in memory, stored in the database) and
// the filter that turns the matches of an arriving listing into alerts:
// one per item and watch, plus price drops where a watch asks for them.
class ClusterAlerts {
public:
    void Load(Database& db);
    // Re-reads one watch's settings (told by another node).
    void Reload(Database& db, std::int32_t watchId);
    void Forget(std::int32_t watchId);

    AlertSettings SettingsOf(std::int32_t watchId) const;
    // Stores and applies a watch's settings.
    void Store(Database& db, std::int32_t watchId, const AlertSettings& settings);

    // The matches that raise an alert. A listing in no cluster (stored
    // before clusters were kept) alerts as every listing did.
    std::vector<WatchHit> Filter(Database& db, const Listing& listing,
                                 std::vector<WatchHit> hits) const;
    // The same for several listings in arrival order (hits[i] those of
    // listings[i], filtered in place), in a few statements whatever their
    // number, inside the caller's write transaction when there is one.
    // items[i] is the item of listings[i] and its price as the listing
    // arrived (ItemOf then), nullopt for a listing in no cluster.
    void FilterBatch(Database& db, const std::vector<const Listing*>& listings,
                     const std::vector<std::optional<cluster::ClusterPrice>>& items,
                     std::vector<std::vector<WatchHit>>& hits) const;
    // Whether some of the hits are decided per item, and the item of a
    // listing with its price now (read as it arrives: a later listing of
    // the item changes the price).
    bool DecidesPerItem(const std::vector<WatchHit>& hits) const;
    static std::optional<cluster::ClusterPrice> ItemOf(Database& db, std::int64_t listingId);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::int32_t, AlertSettings> settings_; // only those not default
};

void MigrateClusterAlertSchema(Database& db);

// FA02's fields: watch id, every listing ("0" or "1"), price-drop percent
// (0 to 90). nullopt when any is malformed.
struct AlertRequest {
    std::int32_t watchId = 0;
    AlertSettings settings;
};
std::optional<AlertRequest> ParseAlertRequest(const std::vector<std::string>& fields);

} // namespace pelorind::watch
