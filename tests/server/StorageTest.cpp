// Storage and search against a real SQLite database in a temporary folder:
// migrations, seeding, and every search condition checked against a plain
// scan of all listings.
#include "core/common/Cp949.h"
#include "server/core/Handler.h"
#include "server/core/ServerContext.h"
#include "server/feed/Feeder.h"
#include "server/search/SearchConditions.h"
#include "server/search/SearchQuery.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"
#include "server/store/Schema.h"
#include "server/world/Seeder.h"
#include "support/PostgresCluster.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace pelorind {
namespace {

using pelorin::K;

// A fixed clock handed both to SeedWorld and to every search and scan, so conditions that depend
// on age, such as the "three days" case, are judged against the same instant on both sides.
constexpr std::int64_t kNow = 1'780'000'000;

// A uniquely named folder under the system temporary directory, made on construction and removed
// with all its contents on destruction; the random suffix keeps parallel runs apart.
class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("pelorind-storage-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A fresh store of either backend: a SQLite file in the folder, or a new
// database of the shared PostgreSQL test cluster.
std::unique_ptr<Database> OpenStore(Backend backend, const TempFolder& folder,
                                    const std::string& name) {
    // The folder and name are not used here: each call gets a new database of its own, so tests
    // never see each other's tables.
    if (backend == Backend::Postgres) {
        return Database::Open(
            {Backend::Postgres, pelorin::test::PostgresCluster::Shared().NewDatabase()});
    }
    // The SQLite store is a file of the given name inside the caller's folder, so it goes when the
    // folder does.
    return std::make_unique<Database>((folder.Path() / name).string());
}

// Names each instantiation by backend; any value other than Sqlite is named "Postgres".
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

class Migrations : public ::testing::TestWithParam<Backend> {};

TEST_P(Migrations, ApplyOnceRecordVersionsAndRefuseNewerSchemas) {
    TempFolder folder;
    auto store = OpenStore(GetParam(), folder, "m.db");
    Database& db = *store;
    const std::vector<std::string> steps = {"CREATE TABLE a(x INTEGER)", "CREATE TABLE b(y TEXT)"};
    // The recorded version counts the steps applied: one step gives version 1, and the next call
    // with both steps runs only the second, giving 2.
    db.Migrate("test", {steps[0]});
    EXPECT_EQ(db.SchemaVersion("test"), 1);
    db.Migrate("test", steps); // only the second step runs
    db.Migrate("test", steps);
    EXPECT_EQ(db.SchemaVersion("test"), 2);
    EXPECT_TRUE(db.TableExists("b"));
    EXPECT_EQ(db.SchemaVersion("other"), 0);
    // Fewer steps (1) than the recorded version (2) means a schema newer than the code, which is
    // refused.
    EXPECT_THROW(db.Migrate("test", {steps[0]}), DatabaseError);

    // A failing step leaves nothing half done.
    EXPECT_THROW(db.Migrate("broken", {"CREATE TABLE c(z INTEGER)", "NOT SQL"}), DatabaseError);
    // The CREATE TABLE before the failing step was rolled back with it, and no version was
    // recorded.
    EXPECT_FALSE(db.TableExists("c"));
    EXPECT_EQ(db.SchemaVersion("broken"), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, Migrations,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

class SearchStorage : public ::testing::Test {
protected:
    // Built once for the whole suite: 4000 seeded listings in one SQLite file, kept in static
    // pointers so they outlive single tests until TearDownTestSuite.
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        db_ = new Database((folder_->Path() / "pelorind.db").string());
        MigrateCoreSchema(*db_);
        SeedWorld(*db_, {.seed = 3, .listings = 4000, .markets = 80, .now = kNow});
        // Member lists for the member cases: m1 has markets 1, 2 and 3 assigned but 2 excluded, m2
        // has 9 assigned, m3 has 5 excluded.
        db_->Exec("CREATE TABLE assigned_markets(member_id TEXT, market_id INTEGER);"
                  "CREATE TABLE excluded_markets(member_id TEXT, market_id INTEGER);"
                  "INSERT INTO assigned_markets VALUES('m1', 1), ('m1', 2), ('m1', 3), ('m2', 9);"
                  "INSERT INTO excluded_markets VALUES('m1', 2), ('m3', 5);");
        // Read in descending listing id, the newest-first order that Expected depends on when it
        // stops at max.
        Statement all = db_->Prepare(std::string("SELECT ") + kListingColumns +
                                     " FROM listings l JOIN markets m USING(market_id) "
                                     "ORDER BY l.listing_id DESC");
        while (all.Step()) {
            listings_.push_back(ListingFromRow(all));
        }
    }
    static void TearDownTestSuite() {
        // The database is closed before the folder holding its file is removed.
        delete db_;
        delete folder_;
        listings_.clear();
    }

    // What the search must give: a scan of every listing.
    static std::vector<std::int64_t> Expected(const SearchConditions& c, const std::string& member,
                                              std::size_t max) {
        // Walks listings_ newest first and keeps each that ListingMatches allows and the member
        // does not block, stopping once max ids are kept; with max 25 it gives the 25 highest
        // matching ids.
        std::vector<std::int64_t> ids;
        for (const auto& l : listings_) {
            if (ids.size() == max) {
                break;
            }
            if (!ListingMatches(c, l, kNow)) {
                continue;
            }
            if (!member.empty() && MemberBlocks(c, member, l.marketId)) {
                continue;
            }
            ids.push_back(l.id);
        }
        return ids;
    }

    // A market is blocked when only assigned markets are asked for and the member has none for it,
    // or when the member excluded it either way: for m1, market 2 is blocked despite being
    // assigned, and market 4 is blocked only under assignedOnly.
    static bool MemberBlocks(const SearchConditions& c, const std::string& member, int market) {
        Statement a =
            db_->Prepare("SELECT 1 FROM assigned_markets WHERE member_id = ? AND market_id = ?");
        a.BindAll(member, market);
        Statement e =
            db_->Prepare("SELECT 1 FROM excluded_markets WHERE member_id = ? AND market_id = ?");
        e.BindAll(member, market);
        return (c.assignedOnly && !a.Step()) || e.Step();
    }

    static std::vector<std::int64_t> Search(const SearchConditions& c, std::size_t max) {
        std::vector<std::int64_t> ids;
        // The real search, with the member filter built from the database for the member key; the
        // callback returns true to take every row up to max.
        RunSearch(*db_, c, kNow, MemberFilterFor(*db_, c.memberKey), max, [&](const Listing& l) {
            ids.push_back(l.id);
            return true;
        });
        return ids;
    }

    static SearchConditions Conditions(std::vector<std::pair<std::size_t, std::string>> changes) {
        // The 22 request fields in order; the cases override them by index (11 the keyword, 8 and
        // 9 the price bounds, 6 and 7 the categories, 0 the mode, 1 the member key, 2 assigned
        // only).
        std::vector<std::string> fields = {"0", "0", "0", "",        "",  "",  "1", "100",
                                           "",  "",  "0", K("의자"), "3", "3", "3", "3",
                                           "3", "0", "",  "1",       "0", "0"};
        for (auto& [index, value] : changes) {
            fields[index] = value;
        }
        SearchConditions c = ParseSearchConditions(fields);
        // Throws RequestError for a category that does not exist or does not belong under the
        // given top category.
        ResolveCategories(*db_, c);
        return c;
    }

    static TempFolder* folder_;
    static Database* db_;
    static std::vector<Listing> listings_;
};

TempFolder* SearchStorage::folder_ = nullptr;
Database* SearchStorage::db_ = nullptr;
std::vector<Listing> SearchStorage::listings_;

TEST_F(SearchStorage, EveryConditionGivesWhatAScanGives) {
    using C = std::vector<std::pair<std::size_t, std::string>>;
    struct Case {
        const char* name;
        C changes;
    } cases[] = {
        {"two-syllable keyword", {}},
        {"three-syllable keyword", {{11, K("아이폰")}}},
        {"two words, every word", {{11, K("아이폰 13")}}},
        {"long word and short word", {{11, K("닌텐도 스위치")}}},
        {"ascii any case", {{11, "lg"}}},
        {"one-character word filters", {{11, K("폰 S")}}},
        {"punctuation pair filters", {{11, K("15.6인치 .6")}}},
        {"no hits", {{11, K("없는물건이름")}}},
        {"category top", {{6, "2"}, {7, "200"}, {11, K("판매")}}},
        {"category leaf", {{6, "3"}, {7, "301"}}},
        {"price range", {{8, "10000"}, {9, "50000"}}},
        {"upper price only", {{9, "20000"}}},
        {"price stated", {{10, "1"}, {11, K("급처")}}},
        {"direct dealing", {{12, "1"}}},
        {"parcel dealing", {{12, "2"}}},
        {"business sellers", {{13, "2"}}},
        {"other item kind", {{14, "2"}, {11, K("판매")}}},
        {"safe dealing", {{15, "1"}}},
        {"no login", {{16, "0"}}},
        {"top 30% markets", {{17, "2"}}},
        {"three days", {{18, "3"}, {11, K("판매")}}},
        {"fraud reports excluded", {{19, "0"}, {11, K("판매")}}},
        {"donation items", {{0, "3"}, {11, K("기부물품")}}},
        {"fraud-report search", {{0, "4"}, {11, K("더치트")}}},
        {"assigned markets only", {{1, "m1"}, {2, "1"}, {11, K("판매")}}},
        {"excluded markets", {{1, "m3"}, {11, K("판매")}}},
        {"member without lists", {{1, "nobody"}, {2, "1"}}},
    };
    for (const auto& c : cases) {
        const SearchConditions conditions = Conditions(c.changes);
        // A member key of "0" stands for no member, so the scan checks no member lists.
        const std::string member = conditions.memberKey == "0" ? "" : conditions.memberKey;
        const auto expected = Expected(conditions, member, 100000);
        EXPECT_EQ(Search(conditions, 100000), expected) << c.name;
        // These two cases are meant to find nothing; for any other, two empty results would be
        // equal and prove nothing.
        if (std::string(c.name) != "no hits" && std::string(c.name) != "member without lists") {
            EXPECT_FALSE(expected.empty()) << c.name << ": the case tests nothing";
        }
    }
}

TEST_F(SearchStorage, StopsAtTheResultLimitNewestFirst) {
    const auto c = Conditions({{11, K("판매")}});
    const auto ids = Search(c, 25);
    EXPECT_EQ(ids, Expected(c, "", 25));
    ASSERT_EQ(ids.size(), 25u);
    // Sorted when read backwards means the ids fall from first to last, newest first.
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
}

TEST_F(SearchStorage, UnknownCategoriesAreRefused) {
    EXPECT_THROW(Conditions({{6, "99"}}), RequestError);
    // 301 is a leaf that sits under another top category than 2.
    EXPECT_THROW(Conditions({{6, "2"}, {7, "301"}}), RequestError); // child of another top
}

TEST(Seeding, SameSeedSameWorldAndNoSecondSeed) {
    TempFolder folder;
    auto subjects = [&](const std::string& name) {
        Database db((folder.Path() / name).string());
        MigrateCoreSchema(db);
        SeedWorld(db, {.seed = 11, .listings = 300, .markets = 20, .now = kNow});
        // A second seeding of a seeded database is refused rather than adding to it.
        EXPECT_THROW(SeedWorld(db, {.seed = 11, .listings = 300, .markets = 20, .now = kNow}),
                     DatabaseError);
        std::vector<std::string> out;
        Statement s = db.Prepare("SELECT subject || price_text FROM listings ORDER BY listing_id");
        while (s.Step()) {
            out.push_back(s.Text(0));
        }
        // Each seeded world has its root category: id 1 with parent 0.
        EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM categories WHERE parent_id = 0 AND "
                              "category_id = 1 AND name = '" +
                              K("전체") + "'"),
                  1);
        return out;
    };
    const auto a = subjects("a.db");
    EXPECT_EQ(a.size(), 300u);
    // A second file with the same seed must give the same subjects and price texts, in the same
    // order.
    EXPECT_EQ(a, subjects("b.db"));
}

// A server context over a small seeded world of its own (seed 5, dated
// now), as the feeder tests start from.
class FeederWorld {
public:
    // The seed is set both in the configuration and in SeedWorld, and the world is dated with the
    // context's own clock rather than kNow.
    explicit FeederWorld(int listings) {
        config_.dataDir = folder_.Path();
        config_.seed = 5;
        context_ = std::make_unique<ServerContext>(config_);
        auto db = context_->Db();
        MigrateCoreSchema(*db);
        SeedWorld(*db, {.seed = 5, .listings = listings, .markets = 10, .now = context_->Now()});
    }
    ServerContext& Context() { return *context_; }

private:
    // Declared first so the folder exists before the context opens its database there and is
    // removed only after the context is destroyed.
    TempFolder folder_;
    ServerConfig config_;
    std::unique_ptr<ServerContext> context_;
};

TEST(FeederTest, AddedListingsAreSearchableAndAnnouncedOnce) {
    FeederWorld world(200);
    ServerContext& context = world.Context();
    std::vector<std::int64_t> announced;
    context.AddArrivalHook([&](const Listing& l) { announced.push_back(l.id); });
    Feeder feeder(context);
    const auto added = feeder.AddNow(3);
    ASSERT_EQ(added.size(), 3u);
    // 200 seeded listings put the next ids at 201, 202 and 203, each announced once and in order.
    EXPECT_EQ(added[0].id, 201);
    EXPECT_EQ(announced, (std::vector<std::int64_t>{201, 202, 203}));

    auto db = context.Db();
    const auto stored = FindListing(*db, 202);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->subject, added[1].subject);
    // Its first word finds it through the keyword indexes.
    SearchConditions c;
    // The subject up to its first space, or all of it when it has none, since find then gives
    // npos.
    c.words = {stored->subject.substr(0, stored->subject.find(' '))};
    bool found = false;
    // The search runs through every result; found keeps its true once listing 202 has passed.
    RunSearch(*db, c, context.Now(), {}, 100000, [&](const Listing& l) {
        found = found || l.id == 202;
        return true;
    });
    EXPECT_TRUE(found);
}

// Handlers registered a second time over one context (a restart of the
// handlers, a benchmark's reload) must not write a stored listing twice: the
// second registration of a step replaces the first.
TEST(FeederTest, AStoreStepRegisteredAgainRunsOncePerListing) {
    FeederWorld world(50);
    ServerContext& context = world.Context();
    std::vector<std::string> ran;
    for (const char* registration : {"first", "second"}) {
        // Two registrations under the name "link", then one under "other".
        context.AddStoreStep(
            "link", [&ran, registration](Database&, const Listing&, ServerContext::Stored) {
                ran.emplace_back(registration);
            });
    }
    context.AddStoreStep("other", [&ran](Database&, const Listing&, ServerContext::Stored) {
        ran.emplace_back("other");
    });
    Feeder feeder(context);
    ASSERT_EQ(feeder.AddNow(2).size(), 2u);
    // Per listing, the second "link" runs in the place of the first, before "other", and the first
    // never runs.
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "other", "second", "other"}));
}

TEST(ConnectionPool, AHandlerThatThrowsMidSearchLeavesNoSnapshotOpen) {
    TempFolder folder;
    ServerConfig config;
    config.dataDir = folder.Path();
    ServerContext context(config);
    {
        auto db = context.Db();
        MigrateCoreSchema(*db);
        SeedWorld(*db, {.seed = 2, .listings = 300, .markets = 10, .now = kNow});
        // Leaves frames in the write-ahead log, so the checkpoint below has pages to move and a
        // held snapshot would stop it.
        db->Exec("INSERT INTO notices(position, link, text) VALUES(9, '/x', 'x')"); // WAL frames
    }
    {
        auto db = context.Db();
        SearchConditions c;
        c.mode = SearchConditions::Mode::Donation;
        c.words.clear();
        // The callback throws on the first row it is given, and the exception passes out of
        // RunSearch unchanged.
        EXPECT_THROW(
            RunSearch(*db, c, kNow, {}, 100,
                      [](const Listing&) -> bool { throw std::runtime_error("peer gone"); }),
            std::runtime_error);
    } // back in the pool
    // A connection outside the pool, so only the pooled connections could be holding a read.
    Database other(context.DatabasePath());
    Statement checkpoint = other.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(checkpoint.Step());
    // The first column of wal_checkpoint is 1 when the checkpoint was blocked, here by a snapshot
    // the throwing search left open.
    EXPECT_EQ(checkpoint.Int(0), 0) << "a pooled connection still holds a read snapshot";
}

} // namespace
} // namespace pelorind
