#pragma once

#include "server/search/SearchConditions.h"
#include "server/store/StorageBackend.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace pelorind {

class Database;

struct SqlQuery {
    std::string sql;
    std::vector<std::variant<std::int64_t, std::string>> binds;
};

// What a member's market lists add to a search.
struct MemberFilter {
    std::string memberId;     // empty: no member
    bool hasAssigned = false; // the member tables exist
    bool hasExcluded = false;
};

// The SELECT of kListingColumns for the conditions, newest first. Keyword
// words use the two keyword indexes (see Keywords.h); words of one
// character are left to the exact check. Pure.
// On PostgreSQL the keyword words use the pg_trgm and pair indexes of
// listings instead (see PostgresKeywordClauses).
SqlQuery BuildSearchQuery(const SearchConditions& conditions, std::int64_t now,
                          const MemberFilter& member, Backend backend = Backend::Sqlite);

// Runs the search and calls onRow for each matching listing, newest first,
// until maxResults rows or onRow returns false. Returns the rows delivered.
std::size_t RunSearch(Database& db, const SearchConditions& conditions, std::int64_t now,
                      const MemberFilter& member, std::size_t maxResults,
                      const std::function<bool(const Listing&)>& onRow);

// The member filter for a member key, looking up which member tables exist.
MemberFilter MemberFilterFor(Database& db, const std::string& memberKey);

} // namespace pelorind
