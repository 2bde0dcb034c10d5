#include "server/search/PostgresSearch.h"

#include "core/common/Cp949.h"
#include "server/search/Keywords.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"

#include <algorithm>
#include <limits>

namespace pelorind {
namespace {

// A page asks for what is still missing and a little more (the exact check
// turns a few candidates away): a search then mostly takes one query, and
// the planner, knowing how many rows are wanted, picks between walking the
// listings newest first and the keyword indexes.
constexpr std::int64_t kSpareCandidates = 64;
constexpr std::int64_t kMaxCandidatesPerPage = 5000;
constexpr std::string_view kOrder = " ORDER BY l.listing_id DESC";

std::size_t CharCount(std::string_view cp949) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < cp949.size(); i += pelorin::Cp949CharLength(cp949, i)) {
        ++count;
    }
    return count;
}

} // namespace

std::string ContainsPattern(std::string_view word) {
    std::string pattern = "%";
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t len = pelorin::Cp949CharLength(word, i);
        if (len == 1 && (word[i] == '%' || word[i] == '_' || word[i] == '\\')) {
            pattern.push_back('\\');
        }
        pattern.append(word.substr(i, len));
        i += len;
    }
    pattern.push_back('%');
    return pattern;
}

void AppendPostgresKeywordClauses(SqlQuery& q, const std::vector<std::string>& words) {
    std::string pairs;
    for (const std::string& word : words) {
        const std::size_t chars = CharCount(word);
        if (chars >= 3) {
            q.sql += " AND l.subject ILIKE ?";
            q.binds.emplace_back(ContainsPattern(word));
        } else if (chars == 2) {
            pairs += pairs.empty() ? "lower(?)" : ", lower(?)";
            q.binds.emplace_back(word);
        }
    }
    if (!pairs.empty()) {
        q.sql += " AND l.subject_pairs @> ARRAY[" + pairs + "]";
    }
}

std::size_t RunPostgresSearch(Database& db, const SearchConditions& c, const SqlQuery& q,
                              std::size_t maxResults,
                              const std::function<bool(const Listing&)>& onRow) {
    std::string sql = q.sql;
    if (sql.ends_with(kOrder)) {
        sql.resize(sql.size() - kOrder.size());
    }
    sql += " AND l.listing_id < ?";
    sql += kOrder;
    sql += " LIMIT ?";
    // Not a cached (server-side prepared) statement: PostgreSQL would soon
    // plan it once for any keyword, and such a plan walks every listing for
    // a rare one. An unnamed statement is planned for its values each time.
    Statement s = db.Prepare(sql);
    std::size_t delivered = 0;
    std::int64_t below = std::numeric_limits<std::int64_t>::max();
    bool more = true;
    while (more && delivered < maxResults) {
        s.Reset();
        for (std::size_t i = 0; i < q.binds.size(); ++i) {
            std::visit([&](const auto& v) { s.Bind(static_cast<int>(i) + 1, v); }, q.binds[i]);
        }
        const std::int64_t wanted = std::min<std::int64_t>(
            kMaxCandidatesPerPage,
            static_cast<std::int64_t>(maxResults - delivered) + kSpareCandidates);
        s.Bind(static_cast<int>(q.binds.size()) + 1, below);
        s.Bind(static_cast<int>(q.binds.size()) + 2, wanted);
        std::int64_t fetched = 0;
        while (delivered < maxResults && s.Step()) {
            ++fetched;
            Listing listing = ListingFromRow(s);
            below = listing.id;
            if (c.mode == SearchConditions::Mode::Keyword &&
                !SubjectContainsAll(listing.subject, c.words)) {
                continue;
            }
            ++delivered;
            if (!onRow(listing)) {
                more = false;
                break;
            }
        }
        more = more && fetched == wanted;
    }
    s.Reset();
    return delivered;
}

} // namespace pelorind
