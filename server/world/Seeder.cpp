/*
 * Writes the sample world into the database. SeedWorld runs everything in one transaction and
 * refuses a database that already has markets. It inserts markets, the category tree, listings
 * whose ids follow registration time, their subject keyword entries, the deny list, the notices
 * and the world seed. Keyword indexes are dropped before the bulk insert and restored after the
 * subjects are indexed; listing indexes are optimized once the transaction is done.
 */
#include "server/world/Seeder.h"

#include "core/common/Cp949.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"
#include "server/store/Schema.h"
#include "server/world/Vocabulary.h"
#include "server/world/WorldGenerator.h"

#include <algorithm>
#include <random>
#include <vector>

namespace pelorind {
namespace {

// Positions run over the whole tree in insertion order: each top, then its all row at id top*100,
// then its leaves. Top 2, for example, gives rows 2, 200 and 201 to 205. Only top 1 is itself
// marked as an all row. Reset lets the one statement be rebound for each row.
void InsertCategories(Database& db) {
    Statement insert = db.Prepare(
        "INSERT INTO categories(category_id, parent_id, name, position, is_all) VALUES(?,?,?,?,?)");
    int position = 0;
    const std::string all = pelorin::K("전체");
    for (const auto& top : world::Categories()) {
        insert.BindAll(top.id, 0, pelorin::K(top.name), ++position, top.id == 1 ? 1 : 0).Run();
        insert.Reset();
        insert.BindAll(top.id * 100, top.id, all, ++position, 1).Run();
        insert.Reset();
        for (const auto& leaf : top.leaves) {
            insert.BindAll(leaf.id, top.id, pelorin::K(leaf.name), ++position, 0).Run();
            insert.Reset();
        }
    }
}

void InsertNotices(Database& db) {
    struct Notice {
        const char* link;
        const char* text;
    };
    static const Notice notices[] = {
        {"/notice/1", "펠로리 서비스를 이용해 주셔서 감사합니다."},
        {"/notice/2", "장터감시로 원하는 물품이 올라오면 바로 알려드립니다."},
        {"/notice/3", "더치트 조회로 거래 전에 피해사례를 꼭 확인하세요."},
    };
    // Notices take positions 1 to 3 in array order.
    Statement insert = db.Prepare("INSERT INTO notices(position, link, text) VALUES(?,?,?)");
    int position = 0;
    for (const auto& n : notices) {
        insert.BindAll(++position, n.link, pelorin::K(n.text)).Run();
        insert.Reset();
    }
}

} // namespace

bool WorldIsEmpty(Database& db) {
    // A count that comes back empty counts as no markets.
    return db.QueryInt("SELECT COUNT(*) FROM markets").value_or(0) == 0;
}

void SeedWorld(Database& db, const SeedOptions& options) {
    WorldGenerator generator(options.seed);
    db.Transaction([&] {
        // Checked inside the transaction, so a database another process filled first raises
        // DatabaseError, which PrepareStorage handles.
        if (!WorldIsEmpty(db)) {
            throw DatabaseError("the database already holds a sample world");
        }
        DropKeywordIndexesForBulkLoad(db);
        const auto markets = generator.MakeMarkets(options.markets);
        for (const auto& market : markets) {
            InsertMarket(db, market);
        }
        InsertCategories(db);

        // Registration times first, sorted, so that listing ids follow time.
        std::mt19937_64 timeRng(options.seed ^ 0x9E3779B97F4A7C15ULL);
        // The times use their own generator, so drawing them doesn't shift the WorldGenerator's
        // sequence. spanDays is widened to 64 bits before multiplying, and ages run from 0 to
        // span-1, so times fall in (now-span, now].
        const std::int64_t span = static_cast<std::int64_t>(options.spanDays) * 86400;
        std::uniform_int_distribution<std::int64_t> age(0, span - 1);
        std::vector<std::int64_t> times(static_cast<std::size_t>(options.listings));
        for (auto& t : times) {
            t = options.now - age(timeRng);
        }
        std::sort(times.begin(), times.end());

        // MakeListing fills each subject; the subjects are kept so they can be indexed after every
        // row is in.
        std::vector<std::string> subjects(times.size());
        std::vector<Listing> batch;
        for (std::size_t i = 0; i < times.size(); ++i) {
            Listing listing = generator.MakeListing(markets, times[i], subjects[i]);
            listing.id = static_cast<std::int64_t>(i) + 1;
            listing.url = ListingUrl(listing.url, listing.id);
            batch.push_back(std::move(listing));
            // Rows go in batches of 2000, and the last partial batch is flushed at the final
            // listing. With zero listings the loop never runs.
            if (batch.size() == 2000 || i + 1 == times.size()) {
                InsertListingsUnindexed(db, batch);
                batch.clear();
            }
        }
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            IndexListingSubject(db, static_cast<std::int64_t>(i) + 1, subjects[i]);
        }
        // Indexes come back only after every subject has been indexed.
        RestoreKeywordIndexes(db);

        // ON CONFLICT DO NOTHING skips words that are already denied.
        Statement deny =
            db.Prepare("INSERT INTO denied_keywords(keyword) VALUES(?) ON CONFLICT DO NOTHING");
        for (auto word : world::DeniedKeywords()) {
            deny.Bind(1, pelorin::K(word)).Run();
            deny.Reset();
        }
        InsertNotices(db);
        // An upsert, so an existing world_seed row is overwritten rather than rejected.
        db.Prepare("INSERT INTO settings(key, value) VALUES('world_seed', ?) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
            .Bind(1, std::to_string(options.seed))
            .Run();
    });
    // Runs after the transaction has committed.
    OptimizeListingIndexes(db);
}

} // namespace pelorind
