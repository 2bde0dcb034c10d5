#pragma once

#include <string>
#include <string_view>

namespace pelorind {

// The statements of the handlers are written once, in the SQL both backends
// share; these turn them into PostgreSQL's own. Pure.

// "?" becomes "$1", "$2", ... in order and "?N" becomes "$N"; IFNULL(
// becomes COALESCE(. Quoted literals and identifiers are left alone.
std::string PostgresStatement(std::string_view sql);

// A migration step written for SQLite, for PostgreSQL: INTEGER becomes
// BIGINT, an INTEGER PRIMARY KEY (the SQLite rowid) an identity column,
// "TEXT ... COLLATE NOCASE" a CITEXT column, WITHOUT ROWID goes, and
// CREATE VIRTUAL TABLE statements (the FTS5 keyword indexes, which
// PostgreSQL replaces by its own, see PostgresKeywordSchema) are dropped.
std::string PostgresDdl(std::string_view sqliteDdl);

} // namespace pelorind
