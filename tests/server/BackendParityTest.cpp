// The same world on both storage backends gives the same search results:
// the keyword indexes differ (FTS5 on SQLite, pg_trgm and character pairs
// on PostgreSQL) but both only narrow the candidates, and every candidate is
// checked exactly, so every keyword and condition must give the same rows,
// in the same order, as a plain scan of every listing.
#include "core/common/Cp949.h"
#include "server/search/Handlers.h"
#include "server/search/SearchConditions.h"
#include "server/search/SearchQuery.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"
#include "server/store/Schema.h"
#include "server/web/RecentKeywords.h"
#include "server/world/Seeder.h"
#include "support/PostgresCluster.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace pelorind {
namespace {

using pelorin::K;

// Fill, Search and Scan all use this one clock, so time-based conditions give the same answer in
// the seeded world, in both backends and in the plain scan.
constexpr std::int64_t kNow = 1'780'000'000;

// Subjects the generated world has few of: case, punctuation, LIKE's own
// wildcards, words inside words.
const char* const kExtraSubjects[] = {
    "iPhone SE2 케이스 정품", "IPHONE 13 미니 급처",  "100% 정품 a_b 세트",  "50%할인 원목의자",
    "의자원목 수납 의자",     "15.6인치 노트북 가방", "c:\\path 백슬래시",   "TV 거치대 tv",
    "목의자 원 목 의 자",     "Ａ전각 글자 의자",     "갤럭시Z플립4 자급제", "골프 골프공 골프채",
};

// One SQLite file and one PostgreSQL database, filled alike, are shared by every test in the
// suite, and listings_ is the reference copy that Scan reads, taken once from SQLite.
class BackendParity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The random suffix keeps this run's database file apart from any other run's folder in
        // the temp directory.
        folder_ = std::filesystem::temp_directory_path() /
                  ("pelorind-parity-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        sqlite_ = new Database((folder_ / "pelorind.db").string());
        // The opened database is released into a raw pointer, owned by the suite until
        // TearDownTestSuite deletes it.
        postgres_ = Database::Open(
                        {Backend::Postgres, pelorin::test::PostgresCluster::Shared().NewDatabase()})
                        .release();
        // Fill uses the same seed on both backends, so both hold the same rows; this lets one Scan
        // answer be the expected result for both.
        for (Database* db : {sqlite_, postgres_}) {
            Fill(*db);
        }
        // The reference list is read in listing_id descending order, the newest-first order that
        // Scan keeps and that each search must match element by element.
        Statement all = sqlite_->Prepare(std::string("SELECT ") + kListingColumns +
                                         " FROM listings l JOIN markets m USING(market_id) "
                                         "ORDER BY l.listing_id DESC");
        while (all.Step()) {
            listings_.push_back(ListingFromRow(all));
        }
    }
    static void TearDownTestSuite() {
        delete sqlite_;
        delete postgres_;
        listings_.clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static void Fill(Database& db) {
        MigrateCoreSchema(db);
        SeedWorld(db, {.seed = 3, .listings = 3000, .markets = 60, .now = kNow});
        // These tables match the rules written into Scan: m1 is assigned markets 1 to 3 and
        // excluded from 2, and m3 is excluded from 5.
        db.Exec("CREATE TABLE assigned_markets(member_id TEXT, market_id INTEGER);"
                "CREATE TABLE excluded_markets(member_id TEXT, market_id INTEGER);"
                "INSERT INTO assigned_markets VALUES('m1', 1), ('m1', 2), ('m1', 3);"
                "INSERT INTO excluded_markets VALUES('m1', 2), ('m3', 5);");
        int n = 0;
        for (const char* subject : kExtraSubjects) {
            Listing l;
            l.id = NextListingId(db);
            // The extra subjects cycle through markets 1 to 5, so the twelve go to
            // 1,2,3,4,5,1,2,3,4,5,1,2; some land in market 2, which m1 never sees, and in market
            // 5, which m3 never sees.
            l.marketId = 1 + (n++ % 5);
            l.subject = K(subject);
            l.url = ListingUrl("http://m.example", l.id);
            l.priceText = K("1,000원");
            l.priceValue = 1000;
            l.regTime = kNow - 3600;
            l.category1 = 2;
            l.category2 = 201;
            // The listing carries K's form of the subject, and the UTF-8 original is passed
            // alongside.
            InsertListing(db, l, subject);
        }
    }

    static std::vector<std::int64_t> Search(Database& db, const SearchConditions& c) {
        std::vector<std::int64_t> ids;
        // The limit of 100000 is far above the 3000 seeded listings plus twelve extras, so nothing
        // is cut and the whole result list is compared.
        RunSearch(db, c, kNow, MemberFilterFor(db, c.memberKey), 100000, [&](const Listing& l) {
            ids.push_back(l.id);
            return true;
        });
        return ids;
    }

    // A plain scan: every listing that meets the conditions, newest first.
    static std::vector<std::int64_t> Scan(const SearchConditions& c) {
        std::vector<std::int64_t> ids;
        for (const auto& l : listings_) {
            // Member filtering is done by hand here. For m1, market 2 is always left out, and with
            // assignedOnly so is any market above 3; for m3 only market 5 is left out. For
            // example, a listing in market 7 stays for m1 unless assignedOnly is set.
            const bool excluded = c.memberKey == "m3" ? l.marketId == 5
                                  : c.memberKey == "m1"
                                      ? (l.marketId == 2 || (c.assignedOnly && l.marketId > 3))
                                      : false;
            if (!excluded && ListingMatches(c, l, kNow)) {
                ids.push_back(l.id);
            }
        }
        return ids;
    }

    static SearchConditions Conditions(const std::string& keyword,
                                       std::vector<std::pair<std::size_t, std::string>> changes) {
        // These are defaults for all 22 fields, with the keyword at index 11. Each change
        // overwrites one index before parsing, so {7, "200"} replaces the "100" at index 7.
        std::vector<std::string> fields = {"0", "0", "0", "",      "",  "",  "1", "100",
                                           "",  "",  "0", keyword, "3", "3", "3", "3",
                                           "3", "0", "",  "1",     "0", "0"};
        for (auto& [index, value] : changes) {
            fields[index] = value;
        }
        SearchConditions c = ParseSearchConditions(fields);
        // Categories are resolved against SQLite only, and the same conditions then go to both
        // backends; this works because both hold the same seeded world.
        ResolveCategories(*sqlite_, c);
        return c;
    }

    static std::filesystem::path folder_;
    static Database* sqlite_;
    static Database* postgres_;
    static std::vector<Listing> listings_;
};

std::filesystem::path BackendParity::folder_;
Database* BackendParity::sqlite_ = nullptr;
Database* BackendParity::postgres_ = nullptr;
std::vector<Listing> BackendParity::listings_;

TEST_F(BackendParity, EveryKeywordAndConditionGivesTheSameRows) {
    using C = std::vector<std::pair<std::size_t, std::string>>;
    const C none;
    const C narrow = {{6, "2"}, {7, "200"}, {9, "500000"}, {17, "3"}};
    const C member = {{1, "m1"}, {2, "1"}};
    const C others = {{1, "m3"}, {12, "2"}, {13, "1"}, {18, "30"}, {19, "0"}};
    struct Case {
        const char* keyword; // UTF-8
        const C* changes;
    } cases[] = {
        {"의자", &none},         {"아이폰", &none},
        {"아이폰 13", &none},    {"닌텐도 스위치", &none},
        {"lg", &none},           {"LG", &none},
        {"iphone", &none},       {"IPHONE se2", &none},
        {"폰 S", &none},         {"15.6인치 .6", &none},
        {"없는물건이름", &none}, {"100%", &none},
        {"a_b", &none},          {"% _", &none},
        {"%%", &none},           {"50%할인", &none},
        {"원목의자", &none},     {"목의", &none},
        {"의 자", &none},        {"tv", &none},
        {"c:\\path", &none},     {"골프", &none},
        {"골프공", &none},       {"Ａ전각", &none},
        {"z플립4", &none},       {"의자", &narrow},
        {"노트북", &narrow},     {"판매", &narrow},
        {"의자", &member},       {"카메라", &member},
        {"판매", &others},       {"아이폰 케이스", &others},
        {"정품", &others},
    };
    // This counts the cases whose scan finds rows, so parity cannot pass just because the searches
    // come back empty; with 33 cases, at least 30 must find something.
    std::size_t nonEmpty = 0;
    for (const auto& c : cases) {
        const SearchConditions conditions = Conditions(K(c.keyword), *c.changes);
        const auto expected = Scan(conditions);
        nonEmpty += expected.empty() ? 0 : 1;
        EXPECT_EQ(Search(*sqlite_, conditions), expected) << "SQLite: " << c.keyword;
        EXPECT_EQ(Search(*postgres_, conditions), expected) << "PostgreSQL: " << c.keyword;
    }
    EXPECT_GE(nonEmpty, std::size(cases) - 3) << "most cases must find something";
}

TEST_F(BackendParity, DonationAndFraudSearchesAndTheResultLimit) {
    for (const char* keyword : {"기부물품", "더치트"}) {
        const auto c = Conditions(K(keyword), {});
        // Only the backends are compared here, and a non-empty scan is required so the two lists
        // are not both empty.
        EXPECT_EQ(Search(*postgres_, c), Search(*sqlite_, c)) << keyword;
        EXPECT_FALSE(Scan(c).empty()) << keyword;
    }
    // Cut at the limit, newest first; words of one character have no index,
    // so most candidates fail the exact check and the search reads page
    // after page of them.
    for (const char* keyword : {"판매", "판 매", "의 자"}) {
        const auto c = Conditions(K(keyword), {});
        std::vector<std::int64_t> pg;
        // There is no member filter and the limit is 40, so the backend must stop after exactly
        // the 40 newest matches.
        RunSearch(*postgres_, c, kNow, {}, 40, [&](const Listing& l) {
            pg.push_back(l.id);
            return true;
        });
        auto all = Scan(c);
        // More than 40 matches are required, or the limit would never cut and the check would
        // prove nothing.
        ASSERT_GT(all.size(), 40u) << keyword;
        all.resize(40);
        EXPECT_EQ(pg, all) << keyword;
    }
}

TEST_F(BackendParity, RecentKeywordsComeNewestFirstEachOnce) {
    const char* const searched[] = {"의자", "아이폰", "골프", "의자", "렌즈", "아이폰"};
    for (Database* db : {sqlite_, postgres_}) {
        // at starts again for each backend and is pre-incremented, so the six keywords are logged
        // at kNow+1 to kNow+6.
        std::int64_t at = kNow;
        for (const char* keyword : searched) {
            LogSearchedKeyword(*db, K(keyword), ++at);
        }
        // The latest time for each keyword is 아이폰 6, 렌즈 5, 의자 4 and 골프 3, so the newest three come
        // in that order and each repeat counts once, at its latest time.
        EXPECT_EQ(RecentKeywords(*db, 3),
                  (std::vector<std::string>{K("아이폰"), K("렌즈"), K("의자")}));
    }
}

} // namespace
} // namespace pelorind
