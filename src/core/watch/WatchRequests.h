#pragma once

// The market-watch exchanges on a connected TplSocket, shared by the window
// and pelorin-cli. Each returns false when the exchange failed; the socket
// then holds the error (ErrorCode, ErrorText).

#include "core/watch/WatchReplies.h"

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::watch {

// FF00 and FL00; the decoded records (possibly cut at a bad record) in out.
bool LoadWatchGroups(net::TplSocket& socket, const std::string& memberId, WatchGroupsReply& out);
bool LoadWatchEntries(net::TplSocket& socket, const std::string& email, WatchEntriesReply& out);

// FF04; reply receives the body. True when the exchange worked (the caller
// judges the reply: "0", or a new GroupID for GROUP_ADD).
bool ExchangeGroupChange(net::TplSocket& socket, int operation, const std::string& key,
                         const std::string& group, const std::string& name,
                         const std::string& order, std::string& reply);
// FD06: true only when the exchange worked and the reply is "0".
bool DeleteWatchEntry(net::TplSocket& socket, int watchId);
// FL02: the new WatchID, or nullopt (a failed exchange or a reply that is no
// number).
std::optional<int> RegisterWatch(net::TplSocket& socket, const TplSearchInfo& info);
// FA02, this service's own addition: how often a watch alerts on one item
// (every listing, or once plus price drops of at least the percent). True
// only when the exchange worked and the reply is "0"; a server that does
// not know FA02 answers with an error and the watch keeps its default.
bool SetWatchAlerts(net::TplSocket& socket, int watchId, bool everyListing, int priceDropPercent);
// FA00, its companion: the settings a watch keeps. nullopt when the
// exchange failed (a server that does not know FA00 answers with an error:
// the caller keeps the default) or the reply is no pair of settings.
struct WatchAlertSettings {
    bool EveryListing = false;
    int PriceDropPercent = 0;
    bool operator==(const WatchAlertSettings&) const = default;
};
std::optional<WatchAlertSettings> ReadWatchAlerts(net::TplSocket& socket, int watchId);
// FD00: the reply body (empty when nothing is new).
bool ScanWatches(net::TplSocket& socket, const std::string& email, std::string& body);

// The conditions of a watch registration made from a search's conditions.
TplSearchInfo WatchRegistrationInfo(TplSearchInfo conditions, const std::string& email);

} // namespace pelorin::watch
