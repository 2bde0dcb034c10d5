// Searches on PostgreSQL take the listing rows from a cache keyed by row
// version: a listing changed after a search shows as it is now, one that no
// longer matches or was removed is gone, and the cache keeps to its bound.
#include "server/search/ListingRowCache.h"

#include "core/common/Cp949.h"
#include "server/search/SearchConditions.h"
#include "server/search/SearchQuery.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"
#include "server/store/Schema.h"
#include "server/world/Seeder.h"
#include "support/PostgresCluster.h"

#include <gtest/gtest.h>

namespace pelorind {
namespace {

using pelorin::K;

constexpr std::int64_t kNow = 1'780'000'000;

std::shared_ptr<const Listing> Row(std::int64_t id, const char* subject) {
    auto listing = std::make_shared<Listing>();
    listing->id = id;
    listing->subject = subject;
    return listing;
}

TEST(ListingRowCache, GivesARowOnlyInItsVersionAndKeepsToItsBound) {
    ListingRowCache cache(2);
    cache.Put({1, 10}, Row(1, "one"));
    cache.Put({2, 20}, Row(2, "two"));
    cache.Find({{1, 10}}); // 1 is now the most recently used
    cache.Put({3, 30}, Row(3, "three"));
    cache.Put({1, 11}, Row(1, "one, changed"));
    struct Case {
        ListingRowCache::Key key;
        const char* subject; // nullptr: not in the cache
    } cases[] = {
        {{1, 11}, "one, changed"}, {{1, 10}, nullptr}, // an older version
        {{2, 20}, nullptr},                            // the least recently used went
        {{3, 30}, "three"},        {{3, 31}, nullptr}, {{4, 40}, nullptr},
    };
    for (const auto& c : cases) {
        const auto rows = cache.Find({c.key});
        ASSERT_EQ(rows.size(), 1u);
        if (c.subject == nullptr) {
            EXPECT_EQ(rows[0], nullptr) << c.key.listingId << "/" << c.key.version;
        } else {
            ASSERT_NE(rows[0], nullptr) << c.key.listingId << "/" << c.key.version;
            EXPECT_EQ(rows[0]->subject, c.subject);
        }
    }
    EXPECT_EQ(cache.Size(), 2u);
}

class PostgresRowCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = Database::Open(
            {Backend::Postgres, pelorin::test::PostgresCluster::Shared().NewDatabase()});
        MigrateCoreSchema(*db_);
        SeedWorld(*db_, {.seed = 5, .listings = 400, .markets = 20, .now = kNow});
    }

    // Every listing (id, price) a search for the keyword finds, newest first.
    std::vector<std::pair<std::int64_t, std::int64_t>> Search(const char* keyword,
                                                              const char* priceTo = "") {
        std::vector<std::string> fields = {"0", "0", "0", "",         "",  "",  "0", "0",
                                           "",  "",  "0", K(keyword), "3", "3", "3", "3",
                                           "3", "0", "",  "1",        "0", "0"};
        fields[9] = priceTo;
        const SearchConditions c = ParseSearchConditions(fields);
        std::vector<std::pair<std::int64_t, std::int64_t>> found;
        RunSearch(*db_, c, kNow, {}, 100000, [&](const Listing& l) {
            found.emplace_back(l.id, l.priceValue);
            return true;
        });
        return found;
    }

    std::unique_ptr<Database> db_;
};

TEST_F(PostgresRowCacheTest, AChangedOrRemovedListingShowsAsItIsNow) {
    const auto before = Search("판매");
    ASSERT_GE(before.size(), 3u);
    const std::int64_t changed = before[0].first;
    const std::int64_t removed = before[1].first;
    const std::int64_t renamed = before[2].first;
    db_->Cached("UPDATE listings SET price_value = 4321 WHERE listing_id = ?")
        .Bind(1, changed)
        .Run();
    db_->Cached("DELETE FROM listings WHERE listing_id = ?").Bind(1, removed).Run();
    db_->Cached("UPDATE listings SET subject = ? WHERE listing_id = ?")
        .BindAll(K("다른 물건"), renamed)
        .Run();

    auto expected = before;
    expected[0].second = 4321;
    expected.erase(expected.begin() + 1, expected.begin() + 3);
    EXPECT_EQ(Search("판매"), expected);

    // The changed price now meets a bound it did not meet before, and the
    // row the bound search reads is the new one.
    const auto cheap = Search("판매", "4321");
    ASSERT_FALSE(cheap.empty());
    EXPECT_NE(std::find(cheap.begin(), cheap.end(), std::make_pair(changed, std::int64_t{4321})),
              cheap.end());
}

} // namespace
} // namespace pelorind
