#pragma once

#include "server/core/Handler.h"
#include "server/store/Listing.h"

#include <cstdint>
#include <functional>

namespace pelorind {

// SN00: pages of result rows, then "_PLEND_"; "_PLNONE_" before the end
// marker when nothing matched; "DENYKEYWORD" alone for a refused keyword.
void HandleSearch(const Request& request, ReplyWriter& writer, ServerContext& context);
// The same, showing each listing of the reply to seen as its row is written
// (the search cache learns which listings a reply holds).
void HandleSearchSeeing(const Request& request, ReplyWriter& writer, ServerContext& context,
                        const std::function<void(const Listing&)>& seen);

// CT00: the category tree, records of parent, id and name.
void HandleCategories(const Request& request, ReplyWriter& writer, ServerContext& context);

// CL06: the client's OS version, recorded; never answered.
void HandleClientReport(const Request& request, ReplyWriter& writer, ServerContext& context);

// True when the code page 949 keyword contains a word of the deny list.
bool IsDeniedKeyword(class Database& db, const std::string& keyword);

// Records a searched keyword for the recent-keyword page.
void LogSearchedKeyword(Database& db, const std::string& keyword, std::int64_t now);

} // namespace pelorind
