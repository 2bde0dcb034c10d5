#pragma once

// Item clusters for rows already shown, asked for in the background: the
// rows never wait for them, and a server that does not know FC00 leaves them
// as they are.
//
//   StartClusterFetch({server, version}, RowLinkIDs(table, rows), owner.Link(),
//                     [model](ListingClusters c) { model->AddClusters(c); });

#include "core/common/OwnerThreadLink.h"
#include "core/common/ResultTable.h"
#include "core/search/ClusterFacts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin::search {

// The row's listing id; none when the row's LinkID is no whole number.
std::optional<std::int64_t> RowLinkID(const ResultTable& table, ResultTable::Row row);
std::vector<std::int64_t> RowLinkIDs(const ResultTable& table,
                                     const std::vector<ResultTable::Row>& rows);

// FC00 for ids on a connection of its own to server, on a worker thread;
// deliver runs on the owner's thread with the clusters found, only when
// there are some and the owner is still there. False when no worker could
// be started (nothing is delivered then).
bool StartClusterFetch(const std::string& server, const std::string& clientVersion,
                       std::vector<std::int64_t> ids, std::shared_ptr<HandOverLink> link,
                       std::function<void(ListingClusters)> deliver);

} // namespace pelorin::search
