#pragma once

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

    // How the listing came: new, or changed in place at its market.
    enum class Came { New, Changed };
    // The matches that raise an alert. A listing in no cluster (stored
    // before clusters were kept) alerts as every listing did. A listing
    // changed in place raises only price drops, for watches that have
    // alerted on its item.
    // Filter opens a write transaction of its own; Decide runs inside the
    // caller's (the one that stores the listing, so that what a watch
    // remembers of the item commits with it).
    std::vector<WatchHit> Filter(Database& db, const Listing& listing, std::vector<WatchHit> hits,
                                 Came came = Came::New) const;
    std::vector<WatchHit> Decide(Database& db, const Listing& listing, std::vector<WatchHit> hits,
                                 Came came) const;

    // Forgets what watches remember of items last seen before `coldBefore`
    // (no listing can join those clusters any more), of at most `limit`
    // items. A removed watch's rows go with it (the foreign key). Returns
    // the rows deleted.
    static int PruneCold(Database& db, std::int64_t coldBefore, int limit);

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
