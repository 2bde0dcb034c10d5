/*
 * Turns rows of a ResultTable into listing ids and fetches their cluster facts on a worker thread
 * with a connection of its own, handing any results back through a HandOverLink.
 */
#include "core/search/ClusterFetch.h"

#include "core/common/ResultTable.h"
#include "core/net/TplSocket.h"

#include <charconv>

namespace pelorin::search {

std::optional<std::int64_t> RowLinkID(const ResultTable& table, ResultTable::Row row) {
    std::int64_t id = 0;
    const std::string_view text = table.Text(row, ResultField::LinkID);
    // Only the start of the text must be a number: "12abc" gives 12, while empty text or text with
    // no leading digits gives none.
    if (std::from_chars(text.data(), text.data() + text.size(), id).ec != std::errc())
        return std::nullopt;
    return id;
}

std::vector<std::int64_t> RowLinkIDs(const ResultTable& table,
                                     const std::vector<ResultTable::Row>& rows) {
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    // Rows with no id are skipped, so the result can be shorter than rows and its positions do not
    // match them.
    for (const ResultTable::Row row : rows)
        if (const auto id = RowLinkID(table, row))
            ids.push_back(*id);
    return ids;
}

bool StartClusterFetch(const std::string& server, const std::string& clientVersion,
                       std::vector<std::int64_t> ids, std::shared_ptr<HandOverLink> link,
                       std::function<void(ListingClusters)> deliver) {
    // No ids means no worker and no delivery, and this still counts as success.
    if (ids.empty())
        return true;
    // The worker gets its own copies of server, version and ids, and the link and callback are
    // moved in.
    return StartWorker([server, clientVersion, ids = std::move(ids), link = std::move(link),
                        deliver = std::move(deliver)] {
        net::TplSocket socket(clientVersion);
        ListingClusters clusters;
        if (!socket.Connect(server, net::kConnectTimeoutMs, net::kShortReadTimeoutMs))
            return;
        // A cut reply keeps the records read before it.
        FetchClusterFacts(socket, ids, clusters);
        if (!clusters.empty())
            link->Run([&] { deliver(std::move(clusters)); });
    });
}

} // namespace pelorin::search
