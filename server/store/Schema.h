#pragma once

namespace pelorind {

class Database;

// Creates or upgrades the core tables (markets, categories, listings and
// their keyword indexes, deny list, search log, notices, settings).
// On PostgreSQL also the keyword indexes of PostgreSQL
// (MigratePostgresKeywordSchema).
void MigrateCoreSchema(Database& db);
void MigratePostgresKeywordSchema(Database& db);

// Around a bulk load of listings (PostgreSQL's keyword indexes; nothing to
// do on SQLite, whose FTS5 tables are filled after the rows anyway).
void DropKeywordIndexesForBulkLoad(Database& db);
void RestoreKeywordIndexes(Database& db);

} // namespace pelorind
