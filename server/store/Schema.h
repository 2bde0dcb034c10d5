#pragma once

namespace pelorind {

class Database;

// Creates or upgrades the core tables (markets, categories, listings and
// their keyword indexes, deny list, search log, notices, settings).
// On PostgreSQL also the keyword indexes of PostgreSQL
// (MigratePostgresKeywordSchema).
void MigrateCoreSchema(Database& db);
void MigratePostgresKeywordSchema(Database& db);

} // namespace pelorind
