#pragma once

// The price history of one listing's item, as the row menu's dialog and
// `pelorin-cli history` show it: asked with FC00 for the one listing, on a
// connection of its own, and told apart by outcome so that a server that
// does not know FC00 gets its own message instead of a failure.
//
//   StartPriceHistoryFetch({server, version}, linkId, owner.Link(),
//                          [dialog](PriceHistoryReply r) { dialog->Show(r); });

#include "core/common/OwnerThreadLink.h"
#include "core/search/ClusterFacts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::search {

enum class HistoryOutcome {
    Found,        // Cluster holds the item
    NotInCluster, // the server keeps no cluster for the listing
    Unsupported,  // the server does not know FC00
    Failed,       // no connection, a cut or malformed reply; Error says why
};

struct PriceHistoryReply {
    HistoryOutcome Outcome = HistoryOutcome::Failed;
    ListingCluster Cluster;
    int ErrorCode = 0;
    std::string Error; // code page 949 or ASCII, as the socket left it
};

// FC00 for linkId on a connected socket.
PriceHistoryReply FetchPriceHistory(net::TplSocket& socket, std::int64_t linkId);
// The same on a connection of its own to server.
PriceHistoryReply FetchPriceHistory(const std::string& server, const std::string& clientVersion,
                                    std::int64_t linkId);

// FetchPriceHistory on a worker thread; deliver runs on the owner's thread
// unless the owner is gone. False when no worker could be started.
bool StartPriceHistoryFetch(const std::string& server, const std::string& clientVersion,
                            std::int64_t linkId, std::shared_ptr<HandOverLink> link,
                            std::function<void(PriceHistoryReply)> deliver);

// One line of the history: when, at what price, and the change from the
// line before (0 on the first).
struct PricePoint {
    std::int64_t At = 0;
    std::int64_t Price = 0;
    std::int64_t Change = 0;
};
// The item's prices oldest first; a cluster without a history gives its
// latest price at its first sighting. Points whose time or price makes no
// sense (before 2000, or no price) are left out rather than shown.
std::vector<PricePoint> PricePoints(const ListingCluster& cluster);

// "2026-12-13 16:39", Korean time.
std::string HistoryTime(std::int64_t unixSeconds);
// "-10,000원 (-8.3%)" / "+5,000원 (+4.2%)"; "" when nothing changed.
std::string PriceChangeText(std::int64_t change, std::int64_t before);

} // namespace pelorin::search
