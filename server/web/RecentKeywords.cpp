/*
 * Uses one cached statement: grouping by keyword and ordering by each group's largest search_id
 * puts the most recently searched first, and Reset frees the statement for reuse.
 */
#include "server/web/RecentKeywords.h"

#include "server/store/Database.h"

namespace pelorind {

std::vector<std::string> RecentKeywords(Database& db, int count) {
    Statement& s = db.Cached(
        "SELECT keyword FROM search_log GROUP BY keyword ORDER BY MAX(search_id) DESC LIMIT ?");
    s.Bind(1, count);
    std::vector<std::string> keywords;
    while (s.Step()) {
        keywords.push_back(s.Text(0));
    }
    s.Reset();
    return keywords;
}

} // namespace pelorind
