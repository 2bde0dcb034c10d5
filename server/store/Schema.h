#pragma once

namespace pelorind {

class Database;

// Creates or upgrades the core tables (markets, categories, listings and
// their keyword indexes, deny list, search log, notices, settings).
void MigrateCoreSchema(Database& db);

} // namespace pelorind
