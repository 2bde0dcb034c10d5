/*
 * Gets storage ready before serving. PrepareStorage creates the data folder and migrates the
 * schema under the schema lock. If no market is stored, it seeds a world from the configured seed,
 * listing and market counts at the context's current time. Any std::exception is logged with the
 * storage description and turns into false.
 */
#include "server/world/Storage.h"

#include "server/core/EventLog.h"
#include "server/store/Schema.h"
#include "server/world/Seeder.h"

#include <chrono>
#include <filesystem>

namespace pelorind {

bool PrepareStorage(ServerContext& context) {
    try {
        std::filesystem::create_directories(context.Config().dataDir);
        auto db = context.Db();
        // A second node started meanwhile waits here until the schema and
        // the world are complete.
        Database::SchemaLock schemaLock(*db);
        MigrateCoreSchema(*db);
        if (WorldIsEmpty(*db)) {
            const auto& config = context.Config();
            LogEvent(LogLevel::Info, "seeding",
                     {{"listings", std::to_string(config.listings)},
                      {"seed", std::to_string(config.seed)}});
            const auto start = std::chrono::steady_clock::now();
            SeedOptions options;
            options.seed = config.seed;
            options.listings = config.listings;
            options.markets = config.markets;
            options.now = context.Now();
            try {
                SeedWorld(*db, options);
            } catch (const DatabaseError&) {
                // A DatabaseError with the world still empty is a real failure and goes on to the
                // outer handler; a world now present means it was seeded elsewhere.
                if (WorldIsEmpty(*db)) {
                    throw;
                }
                // Another pelorind on the same folder seeded it meanwhile.
                LogEvent(LogLevel::Info, "seeded_elsewhere", {{"by", "another process"}});
                return true;
            }
            // Seeding time is measured on the steady clock, so wall-clock changes don't skew it.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            LogEvent(LogLevel::Info, "seeded", {{"ms", std::to_string(ms)}});
        }
        return true;
    } catch (const std::exception& e) {
        LogEvent(LogLevel::Error, "storage_failed",
                 {{"storage", context.Storage().Describe()}, {"error", e.what()}});
        return false;
    }
}

} // namespace pelorind
