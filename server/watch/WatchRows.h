#pragma once

#include "store/Listing.h"

#include <cstdint>
#include <string>

namespace pelorind::watch {

// The result-row fields 1 to 14 of a listing (LinkID ... RegDate), joined by
// the field separator; an FD00 record is the entry's WatchID, a separator and
// this text.
std::string FormatWatchRowBody(const Listing& listing);

// Registration time as the rows show it: "YYYY-MM-DD HH:MM:SS", Korean time.
std::string FormatRegDate(std::int64_t unixSeconds);

} // namespace pelorind::watch
