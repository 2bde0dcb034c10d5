#include "server/search/SearchQuery.h"

#include "core/common/Cp949.h"
#include "server/search/Keywords.h"
#include "server/search/PostgresSearch.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"

namespace pelorind {

SqlQuery BuildSearchQuery(const SearchConditions& c, std::int64_t now, const MemberFilter& member,
                          Backend backend) {
    SqlQuery q;
    q.sql = std::string("SELECT ") + kListingColumns +
            " FROM listings l JOIN markets m USING(market_id) WHERE TRUE";
    auto where = [&](const char* clause, auto value) {
        q.sql += clause;
        q.binds.emplace_back(value);
    };
    switch (c.mode) {
    case SearchConditions::Mode::Keyword: {
        if (backend == Backend::Postgres) {
            AppendPostgresKeywordClauses(q, c.words);
            break;
        }
        std::vector<std::string> utf8;
        for (const auto& w : c.words) {
            utf8.push_back(pelorin::Cp949ToUtf8(w));
        }
        if (const std::string m = TrigramMatch(utf8); !m.empty()) {
            where(" AND l.listing_id IN (SELECT rowid FROM listing_trigram WHERE listing_trigram "
                  "MATCH ?)",
                  m);
        }
        if (const std::string m = BigramMatch(utf8); !m.empty()) {
            where(" AND l.listing_id IN (SELECT rowid FROM listing_bigram WHERE listing_bigram "
                  "MATCH ?)",
                  m);
        }
        break;
    }
    case SearchConditions::Mode::Donation:
        q.sql += " AND l.is_donation = 1";
        break;
    case SearchConditions::Mode::Cheat:
        q.sql += " AND l.cheat_count > 0";
        break;
    }
    if (c.category1Filter != 0) {
        where(" AND l.category1 = ?", std::int64_t{c.category1Filter});
    }
    if (c.category2Filter != 0) {
        where(" AND l.category2 = ?", std::int64_t{c.category2Filter});
    }
    if (c.priceStated) {
        q.sql += " AND l.price_value > 0";
    }
    if (c.priceFrom > 0) {
        where(" AND l.price_value >= ?", c.priceFrom);
    }
    if (c.priceTo > 0) {
        where(" AND l.price_value <= ?", c.priceTo);
    }
    if (c.dealingKind != 3) {
        where(" AND (l.dealing_kind & ?) != 0", std::int64_t{c.dealingKind});
    }
    if (c.sellerKind != 3) {
        where(" AND l.seller_kind = ?", std::int64_t{c.sellerKind});
    }
    if (c.itemKind != 3) {
        where(" AND l.item_kind = ?", std::int64_t{c.itemKind});
    }
    if (c.safeDealing != 3) {
        where(" AND m.safe_dealing = ?", std::int64_t{c.safeDealing});
    }
    if (c.loginKind != 3) {
        where(" AND m.login_kind = ?", std::int64_t{c.loginKind});
    }
    if (c.marketRank != 0) {
        where(" AND m.grade <= ?", std::int64_t{c.marketRank});
    }
    if (c.searchTermDays != 0) {
        // On PostgreSQL the age never leads: the planner, misjudging how
        // rare a keyword is, walked the reg_time index over every listing of
        // the month (tens of milliseconds for 골프) or ANDed a bitmap of all
        // of them to the keyword's. Written as an expression, it is checked
        // on the rows the keyword indexes (or the newest-first walk) give.
        where(backend == Backend::Postgres ? " AND l.reg_time + 0 >= ?" : " AND l.reg_time >= ?",
              now - std::int64_t{c.searchTermDays} * 86400);
    }
    if (!c.includeCheat) {
        q.sql += " AND l.cheat_count = 0";
    }
    if (!member.memberId.empty()) {
        if (c.assignedOnly && member.hasAssigned) {
            where(
                " AND l.market_id IN (SELECT market_id FROM assigned_markets WHERE member_id = ?)",
                member.memberId);
        }
        if (member.hasExcluded) {
            where(" AND l.market_id NOT IN (SELECT market_id FROM excluded_markets WHERE "
                  "member_id = ?)",
                  member.memberId);
        }
    }
    q.sql += " ORDER BY l.listing_id DESC";
    return q;
}

std::size_t RunSearch(Database& db, const SearchConditions& c, std::int64_t now,
                      const MemberFilter& member, std::size_t maxResults,
                      const std::function<bool(const Listing&)>& onRow) {
    if (db.Kind() == Backend::Postgres) {
        return RunPostgresSearch(db, c, BuildSearchQuery(c, now, member, Backend::Postgres),
                                 maxResults, onRow);
    }
    const SqlQuery q = BuildSearchQuery(c, now, member);
    Statement& s = db.Cached(q.sql);
    for (std::size_t i = 0; i < q.binds.size(); ++i) {
        std::visit([&](const auto& v) { s.Bind(static_cast<int>(i) + 1, v); }, q.binds[i]);
    }
    std::size_t delivered = 0;
    while (delivered < maxResults && s.Step()) {
        Listing listing = ListingFromRow(s);
        if (c.mode == SearchConditions::Mode::Keyword &&
            !SubjectContainsAll(listing.subject, c.words)) {
            continue;
        }
        ++delivered;
        if (!onRow(listing)) {
            break;
        }
    }
    s.Reset();
    return delivered;
}

MemberFilter MemberFilterFor(Database& db, const std::string& memberKey) {
    MemberFilter filter;
    if (memberKey.empty() || memberKey == "0") {
        return filter;
    }
    filter.memberId = memberKey;
    filter.hasAssigned = db.TableExists("assigned_markets");
    filter.hasExcluded = db.TableExists("excluded_markets");
    return filter;
}

} // namespace pelorind
