#pragma once

#include "server/store/Listing.h"

#include <string>

namespace pelorind::watch {

// The search result row of a listing without its last field (ItemKind):
// fields 1 to 14, joined by the field separator. An FD00 record is the
// entry's WatchID, a separator and this text.
std::string FormatWatchRowBody(const Listing& listing);

} // namespace pelorind::watch
