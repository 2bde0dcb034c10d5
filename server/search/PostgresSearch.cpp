#include "server/search/PostgresSearch.h"

#include "core/common/Cp949.h"
#include "server/search/Keywords.h"
#include "server/search/ListingRowCache.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace pelorind {
namespace {

// A page asks for what is still missing and a little more (the exact check
// turns a few candidates away): a search then mostly takes one query, and
// the planner, knowing how many rows are wanted, picks between walking the
// listings newest first and the keyword indexes.
constexpr std::int64_t kSpareCandidates = 64;
constexpr std::int64_t kMaxCandidatesPerPage = 5000;
constexpr std::string_view kOrder = " ORDER BY l.listing_id DESC";
// Rows read whole in one statement: the first page of a search waits for
// no more than this.
constexpr std::size_t kRowsPerRead = 256;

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

namespace {

int VersionColumn() {
    // The version comes after the listing columns.
    const std::string_view columns = kListingColumns;
    return static_cast<int>(std::count(columns.begin(), columns.end(), ',')) + 1;
}

// The row of each key, from the cache or read whole (and remembered in its
// current version); null for a listing removed meanwhile.
std::vector<std::shared_ptr<const Listing>> RowsOf(Database& db, ListingRowCache& cache,
                                                   const std::vector<ListingRowCache::Key>& keys) {
    auto rows = cache.Find(keys);
    std::string missing;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!rows[i]) {
            missing += (missing.empty() ? "{" : ",") + std::to_string(keys[i].listingId);
        }
    }
    if (missing.empty()) {
        return rows;
    }
    Statement& s = db.Cached(std::string("SELECT ") + kListingColumns +
                             ", l.xmin FROM listings l JOIN markets m USING(market_id) "
                             "WHERE l.listing_id = ANY(?::bigint[])");
    s.Bind(1, missing + "}");
    std::unordered_map<std::int64_t, std::shared_ptr<const Listing>> read;
    static const int version = VersionColumn();
    while (s.Step()) {
        auto listing = std::make_shared<const Listing>(ListingFromRow(s));
        cache.Put({listing->id, static_cast<std::uint64_t>(s.Int(version))}, listing);
        read.emplace(listing->id, std::move(listing));
    }
    s.Reset();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (auto it = read.find(keys[i].listingId); !rows[i] && it != read.end()) {
            rows[i] = it->second;
        }
    }
    return rows;
}

} // namespace

std::size_t RunPostgresSearch(Database& db, const SearchConditions& c, const SqlQuery& q,
                              std::size_t maxResults,
                              const std::function<bool(const Listing&)>& onRow) {
    // The database says which listings match and in which version; the rows
    // come from the cache where it holds that version. Reading every column
    // of two thousand rows, converted to text and back, cost both sides more
    // than finding them.
    const std::string columns = std::string("SELECT ") + kListingColumns;
    if (!q.sql.starts_with(columns)) {
        throw DatabaseError("search query without the listing columns");
    }
    std::string sql = "SELECT l.listing_id, l.xmin" + q.sql.substr(columns.size());
    if (sql.ends_with(kOrder)) {
        sql.resize(sql.size() - kOrder.size());
    }
    sql += " AND l.listing_id < ?";
    sql += kOrder;
    sql += " LIMIT ?";
    ListingRowCache& cache = ListingRowCache::For(db.Path());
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
        std::vector<ListingRowCache::Key> keys;
        while (s.Step()) {
            keys.push_back({s.Int(0), static_cast<std::uint64_t>(s.Int(1))});
        }
        s.Reset();
        more = static_cast<std::int64_t>(keys.size()) == wanted;
        if (!keys.empty()) {
            below = keys.back().listingId;
        }
        // In slices, so that the first page goes out before the last rows
        // are read.
        for (std::size_t from = 0; from < keys.size(); from += kRowsPerRead) {
            const std::vector<ListingRowCache::Key> slice(
                keys.begin() + static_cast<std::ptrdiff_t>(from),
                keys.begin() +
                    static_cast<std::ptrdiff_t>(std::min(keys.size(), from + kRowsPerRead)));
            for (const auto& row : RowsOf(db, cache, slice)) {
                if (!row || (c.mode == SearchConditions::Mode::Keyword &&
                             !SubjectContainsAll(row->subject, c.words))) {
                    continue;
                }
                ++delivered;
                if (!onRow(*row) || delivered >= maxResults) {
                    return delivered;
                }
            }
        }
    }
    return delivered;
}

} // namespace pelorind
