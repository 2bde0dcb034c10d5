#pragma once

#include "server/search/SearchQuery.h"

namespace pelorind {

// The keyword words of a search on PostgreSQL, with the same rule as the
// FTS5 indexes of SQLite: a word of three or more characters narrows the
// candidates through the pg_trgm GIN index on listings.subject (ILIKE), a
// word of two characters through the pre-split character pairs of
// listings.subject_pairs (GIN over text[]: "원목의자" holds 원목, 목의, 의자),
// a word of one character only through the exact check. Both indexes give a
// superset; every candidate is checked exactly, as on SQLite. Words are code
// page 949, as the connection speaks it.
void AppendPostgresKeywordClauses(SqlQuery& query, const std::vector<std::string>& wordsCp949);

// An ILIKE pattern that finds the word anywhere ("%word%", with %, _ and the
// backslash escaped).
std::string ContainsPattern(std::string_view wordCp949);

// Runs the search in pages of candidates (newest first, keyed on the
// listing id), so that no result set larger than a page is ever fetched.
std::size_t RunPostgresSearch(Database& db, const SearchConditions& conditions,
                              const SqlQuery& query, std::size_t maxResults,
                              const std::function<bool(const Listing&)>& onRow);

} // namespace pelorind
