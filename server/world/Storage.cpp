#include "server/world/Storage.h"

#include "server/store/Schema.h"
#include "server/world/Seeder.h"

#include <chrono>
#include <filesystem>

namespace pelorind {

bool PrepareStorage(ServerContext& context, std::ostream& log) {
    try {
        std::filesystem::create_directories(context.Config().dataDir);
        auto db = context.Db();
        // A second node started meanwhile waits here until the schema and
        // the world are complete.
        Database::SchemaLock schemaLock(*db);
        MigrateCoreSchema(*db);
        if (WorldIsEmpty(*db)) {
            const auto& config = context.Config();
            log << "pelorind: seeding the sample world (" << config.listings << " listings, seed "
                << config.seed << ")" << std::endl;
            const auto start = std::chrono::steady_clock::now();
            SeedOptions options;
            options.seed = config.seed;
            options.listings = config.listings;
            options.markets = config.markets;
            options.now = context.Now();
            try {
                SeedWorld(*db, options);
            } catch (const DatabaseError&) {
                if (WorldIsEmpty(*db)) {
                    throw;
                }
                // Another pelorind on the same folder seeded it meanwhile.
                log << "pelorind: the sample world was written by another process" << std::endl;
                return true;
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            log << "pelorind: seeded in " << ms << " ms" << std::endl;
        }
        return true;
    } catch (const std::exception& e) {
        log << "pelorind: cannot prepare storage " << context.Storage().Describe() << ": "
            << e.what() << std::endl;
        return false;
    }
}

} // namespace pelorind
