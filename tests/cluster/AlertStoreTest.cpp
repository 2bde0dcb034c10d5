// What watches remember of items, as stored on SQLite and on a throw-away
// PostgreSQL cluster: the table stays bounded, since the rows of removed
// watches and of items gone cold are forgotten.
#include "core/common/Cp949.h"
#include "server/cluster/ClusterStore.h"
#include "server/cluster/SubjectKey.h"
#include "server/member/MemberService.h"
#include "server/store/Database.h"
#include "server/store/Schema.h"
#include "server/watch/ClusterAlerts.h"
#include "server/watch/WatchService.h"
#include "support/PostgresCluster.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace pelorind::watch {
namespace {

// Times are whole seconds, written as offsets from kT0.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kT0 = 1'700'000'000;

class AlertStore : public ::testing::TestWithParam<Backend> {
protected:
    // SQLite gets a file in a new temporary folder; PostgreSQL gets a new database in the shared
    // cluster, so tests never share rows.
    void SetUp() override {
        if (GetParam() == Backend::Sqlite) {
            folder_ = std::filesystem::temp_directory_path() /
                      ("pelorind-alerts-" + std::to_string(std::random_device{}()));
            std::filesystem::create_directories(folder_);
            db_ = std::make_unique<Database>((folder_ / "pelorind.db").string());
        } else {
            db_ = Database::Open(
                {Backend::Postgres, pelorin::test::PostgresCluster::Shared().NewDatabase()});
        }
        MigrateCoreSchema(*db_);
        member::MigrateMemberSchema(*db_);
        MigrateWatchSchema(*db_);
        MigrateClusterAlertSchema(*db_);
        cluster::MigrateClusterSchema(*db_);
        // Member m1 owns watches 1 and 2, which every item below alerts.
        db_->Transaction([&] {
            db_->Exec("INSERT INTO members(member_id, email, password_hash, name, created_at) "
                      "VALUES('m1', 'm1@pelorin.test', 'x', 'm1', 0)");
            for (int watch = 1; watch <= 2; ++watch) {
                // The cached statement is reused with a new bound id on each pass.
                db_->Cached("INSERT INTO watches(watch_id, member_id, assigned_only, "
                            "category1_id, category2_id, price_from, price_to, price_stated, "
                            "keyword, dealing_kind, seller_kind, item_kind, safe_dealing_kind, "
                            "login_kind, market_rank, search_term, the_cheat, created_at) "
                            "VALUES(?, 'm1', '0', '0', '0', '', '', '0', 'k', '3', '3', '3', "
                            "'3', '3', '0', '7', '1', 0)")
                    .Bind(1, watch)
                    .Run();
            }
        });
    }
    void TearDown() override {
        // The database is closed before its folder is removed; folder_ stays empty for PostgreSQL,
        // and removal errors are ignored.
        db_.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    // A listing of its own item, seen at `at`, that both watches match.
    void Alert(std::int64_t id, const char* subject, std::int64_t at) {
        Listing l;
        l.id = id;
        l.marketId = 1;
        l.subject = pelorin::K(subject);
        l.priceValue = 10'000;
        l.regTime = at;
        // Links the sighting as its own item, then expects one alert per watch, leaving a row for
        // each watch and item.
        db_->Transaction([&] {
            cluster::LinkListing(*db_,
                                 {id, 1, "", cluster::SubjectWords(l.subject), 10'000, at, ""}, 0);
            EXPECT_EQ(
                alerts_.Decide(*db_, l, {{"m1", 1}, {"m1", 2}}, ClusterAlerts::Came::New).size(),
                2U);
        });
    }
    std::int64_t Rows(const char* where = "1 = 1") {
        // The condition is pasted into the SQL text as given.
        return *db_->QueryInt(std::string("SELECT count(*) FROM watch_item_alerts WHERE ") + where);
    }

    std::unique_ptr<Database> db_;
    std::filesystem::path folder_;
    ClusterAlerts alerts_;
};

TEST_P(AlertStore, RowsOfRemovedWatchesAndColdItemsAreForgotten) {
    const struct {
        std::int64_t id;
        const char* subject;
        std::int64_t at;
    } items[] = {
        {1, "오래된 텐트", kT0},
        {2, "오래된 코펠", kT0 + kDay},
        {3, "지난달 버너", kT0 + 10 * kDay},
        {4, "어제 랜턴", kT0 + 69 * kDay},
    };
    for (const auto& item : items) {
        Alert(item.id, item.subject, item.at);
    }
    // Four items times two watches.
    ASSERT_EQ(Rows(), 8);

    // Cold on day 70: nothing seen for 60 days. The item seen on day 10 is
    // not cold yet; each prune takes at most the items it is given.
    const std::int64_t coldBefore = kT0 + 70 * kDay - 60 * kDay;
    const struct {
        int limit;
        int deleted;
    } prunes[] = {{1, 2}, {500, 2}, {500, 0}};
    for (const auto& prune : prunes) {
        int deleted = -1;
        db_->Transaction(
            [&] { deleted = ClusterAlerts::PruneCold(*db_, coldBefore, prune.limit); });
        EXPECT_EQ(deleted, prune.deleted) << prune.limit;
    }
    // Each subject formed its own cluster, so the cold items' clusters are 1 and 2.
    EXPECT_EQ(Rows("cluster_id <= 2"), 0);
    EXPECT_EQ(Rows(), 4);

    // Removing watch 2 takes its two remaining rows, leaving watch 1's rows for items 3 and 4.
    db_->Transaction([&] { db_->Exec("DELETE FROM watches WHERE watch_id = 2"); });
    EXPECT_EQ(Rows("watch_id = 2"), 0);
    EXPECT_EQ(Rows(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, AlertStore,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             // Names each instance after its backend.
                             return param.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
} // namespace pelorind::watch
