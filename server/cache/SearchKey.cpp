/*
 * Builds the text key under which a search reply is cached. The key combines the member's market
 * lists, as read from the database, with the conditions and page settings written as numbers.
 */
#include "server/cache/SearchKey.h"

#include "server/search/SearchQuery.h"
#include "server/store/Database.h"

namespace pelorind::cache {
namespace {

std::string MarketIds(Database& db, const char* sql, const std::string& memberId) {
    std::string ids;
    Statement& s = db.Cached(sql);
    s.Bind(1, memberId);
    // Each id is followed by a comma, so markets 3 and 7 give "3,7,"; Reset readies the cached
    // statement for its next use.
    while (s.Step()) {
        ids += std::to_string(s.Int(0));
        ids.push_back(',');
    }
    s.Reset();
    return ids;
}

} // namespace

std::string MemberListsPart(Database& db, const SearchConditions& c) {
    const MemberFilter member = MemberFilterFor(db, c.memberKey);
    if (member.memberId.empty()) {
        return {};
    }
    std::string part;
    if (c.assignedOnly && member.hasAssigned) {
        // The letters keep the two lists apart, e.g. "a3,7,x5,"; an assigned list with no rows
        // still yields "a".
        part = "a" + MarketIds(db,
                               "SELECT market_id FROM assigned_markets WHERE member_id = ? "
                               "ORDER BY market_id",
                               member.memberId);
    }
    if (member.hasExcluded) {
        const std::string excluded = MarketIds(db,
                                               "SELECT market_id FROM excluded_markets WHERE "
                                               "member_id = ? ORDER BY market_id",
                                               member.memberId);
        if (!excluded.empty()) {
            part += "x" + excluded;
        }
    }
    return part;
}

std::string SearchKey(const SearchConditions& c, const std::string& memberLists, int pageSize,
                      int maxResults) {
    std::string key;
    // Every number ends in a comma, so neighbouring fields cannot merge.
    for (const std::int64_t n :
         {std::int64_t{static_cast<int>(c.mode)}, std::int64_t{c.category1},
          std::int64_t{c.category2}, c.priceFrom, c.priceTo, std::int64_t{c.priceStated},
          std::int64_t{c.dealingKind}, std::int64_t{c.sellerKind}, std::int64_t{c.itemKind},
          std::int64_t{c.safeDealing}, std::int64_t{c.loginKind}, std::int64_t{c.marketRank},
          std::int64_t{c.searchTermDays}, std::int64_t{c.includeCheat}, std::int64_t{pageSize},
          std::int64_t{maxResults}}) {
        key += std::to_string(n);
        key.push_back(',');
    }
    // Length-prefixing the lists, e.g. "8:a3,7,x5,", keeps them from running into the keyword.
    key += std::to_string(memberLists.size()) + ":" + memberLists;
    // In other modes the keyword is left out, so searches that differ only in keyword share one
    // key.
    if (c.mode == SearchConditions::Mode::Keyword) {
        key += c.keyword;
    }
    return key;
}

} // namespace pelorind::cache
