#pragma once

#include "server/search/SearchConditions.h"

#include <string>

namespace pelorind {
class Database;
}

namespace pelorind::cache {

// What a member's market lists do to a search's rows, as text: empty for
// no member (or lists that change nothing), else the assigned markets when
// the search keeps to them and the excluded ones. Two members with the
// same lists get the same rows, and a changed list a different key.
std::string MemberListsPart(Database& db, const SearchConditions& conditions);

// Everything that decides the frames of a search reply: the conditions as
// sent (the keyword only where it chooses rows), the member's lists, the
// page size and the row limit.
std::string SearchKey(const SearchConditions& conditions, const std::string& memberLists,
                      int pageSize, int maxResults);

} // namespace pelorind::cache
