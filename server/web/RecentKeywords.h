#pragma once

#include <string>
#include <vector>

namespace pelorind {

class Database;

// The keywords searched on this server, newest first, each once (its latest
// search counts), at most count of them: what the recent-keyword bar shows.
// The only query of the page, kept in one place for other storage backends.
std::vector<std::string> RecentKeywords(Database& db, int count);

} // namespace pelorind
