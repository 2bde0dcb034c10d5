/*
 * Builds an FD00 row body from a listing's search result fields, minus the final one.
 */
#include "server/watch/WatchRows.h"

#include "server/search/ResultRow.h"

namespace pelorind::watch {

std::string FormatWatchRowBody(const Listing& listing) {
    auto fields = ResultRowFields(listing);
    fields.pop_back();
    return JoinRow(fields);
}

} // namespace pelorind::watch
