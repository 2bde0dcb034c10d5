// Clusters as stored, on SQLite and on a throw-away PostgreSQL cluster:
// markets, reposts, first seen, price history, seller record, and bounded
// work on clusters of thousands of reposts.
#include "server/cluster/ClusterStore.h"

#include "core/common/Cp949.h"
#include "server/cluster/SubjectKey.h"
#include "server/store/Database.h"
#include "support/PostgresCluster.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace pelorind::cluster {
namespace {

using pelorin::K;
// Times are whole seconds, written as offsets from kT0.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kT0 = 1'700'000'000;

class ClusterStore : public ::testing::TestWithParam<Backend> {
protected:
    // Each test gets its own SQLite file or its own PostgreSQL database, so clusters never carry
    // over.
    void SetUp() override {
        if (GetParam() == Backend::Sqlite) {
            folder_ = std::filesystem::temp_directory_path() /
                      ("pelorind-cluster-" + std::to_string(std::random_device{}()));
            std::filesystem::create_directories(folder_);
            db_ = std::make_unique<Database>((folder_ / "pelorind.db").string());
        } else {
            db_ = Database::Open(
                {Backend::Postgres, pelorin::test::PostgresCluster::Shared().NewDatabase()});
        }
        MigrateClusterSchema(*db_);
    }
    void TearDown() override {
        db_.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    // Each arrival gets the next id, starting at 101, and is linked in its own transaction; the
    // price passes through BelievablePrice before it is stored.
    LinkResult Arrive(const char* seller, int market, const char* subject, std::int64_t price,
                      std::int64_t at, int fraudReports = 0, const LinkCaps& caps = {}) {
        const Sighting s{
            ++lastId_, market, seller, SubjectWords(K(subject)), BelievablePrice(price), at, ""};
        LinkResult r;
        db_->Transaction([&] { r = LinkListing(*db_, s, fraudReports, caps); });
        return r;
    }

    std::unique_ptr<Database> db_;
    std::filesystem::path folder_;
    // After an arrival this is that listing's id.
    std::int64_t lastId_ = 100;
};

TEST_P(ClusterStore, OneItemOnThreeMarketsRepostedTwiceIsOneCluster) {
    const struct {
        int market;
        const char* subject;
        std::int64_t price;
        std::int64_t at;
        bool repost;
    } arrivals[] = {
        {1, "캐논 EOS R6 바디 팝니다", 1'800'000, kT0, false},
        {2, "캐논 EOS R6 바디 팝니다", 1'800'000, kT0 + 600, false},
        {3, "캐논 eos-r6 바디", 1'800'000, kT0 + 1200, false},
        {1, "[끌올] 캐논 EOS R6 바디", 1'800'000, kT0 + 3 * kDay, true},
        {2, "급처 캐논 EOS R6 바디 택포", 1'620'000, kT0 + 6 * kDay, true},
    };
    std::int64_t cluster = 0;
    for (const auto& a : arrivals) {
        const LinkResult r = Arrive("camera_kim", a.market, a.subject, a.price, a.at);
        if (cluster == 0) {
            cluster = r.clusterId;
            EXPECT_EQ(r.reason, LinkReason::None);
        } else {
            EXPECT_EQ(r.clusterId, cluster) << a.subject;
            EXPECT_EQ(r.reason, LinkReason::SameSeller) << a.subject;
        }
        EXPECT_EQ(r.repost, a.repost) << a.subject;
    }
    // Facts read through the last listing must describe the whole cluster.
    const auto facts = ClusterFactsOf(*db_, lastId_);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->clusterId, cluster);
    EXPECT_EQ(facts->markets, 3);
    EXPECT_EQ(facts->reposts, 2);
    EXPECT_EQ(facts->listings, 5);
    EXPECT_EQ(facts->firstSeen, kT0);
    EXPECT_EQ(facts->price, 1'620'000);
    EXPECT_EQ(facts->previousPrice, 1'800'000);
    // History holds one entry per price change, 1 800 000 then 1 620 000, with the newest listing
    // last.
    ASSERT_EQ(facts->history.size(), 2U);
    EXPECT_EQ(facts->history[0].price, 1'800'000);
    EXPECT_EQ(facts->history[1].listingId, lastId_);
}

// A different handle, a one-letter-off handle, and a sellerless listing at a third of the price
// each start their own cluster.
TEST_P(ClusterStore, LookAlikesStayInTheirOwnClusters) {
    const LinkResult kim = Arrive("camera_kim", 1, "캐논 EOS R6 바디", 1'800'000, kT0);
    const LinkResult park = Arrive("camera_park", 1, "캐논 EOS R6 바디", 1'800'000, kT0 + 60);
    const LinkResult hostile = Arrive("camera_klm", 2, "캐논 EOS R6 바디", 1'790'000, kT0 + 90);
    const LinkResult cheap = Arrive("", 3, "캐논 EOS R6 바디", 600'000, kT0 + 120);
    for (const LinkResult& r : {park, hostile, cheap}) {
        EXPECT_EQ(r.reason, LinkReason::None);
        EXPECT_NE(r.clusterId, kim.clusterId);
    }
    // Without a seller, the same subject at the same price soon after joins
    // the listing it may be.
    const LinkResult anonymous = Arrive("", 4, "캐논 EOS R6 바디", 1'790'000, kT0 + 150);
    EXPECT_EQ(anonymous.reason, LinkReason::SameSubject);
    EXPECT_EQ(anonymous.clusterId, hostile.clusterId);
}

TEST_P(ClusterStore, RepostsAndCrossPostsAreFoundInACrowdOfTheSameModel) {
    // An item without a seller, then more listings of the same model than
    // a rule reads (other markets, other prices) before it is bumped and
    // cross-posted: the bump and the cross-post still find it.
    const LinkResult item = Arrive("", 1, "아이폰13 128기가", 700'000, kT0);
    // Forty look-alikes on markets 2 to 8, priced 500 000 to 539 000, one a minute from ten
    // minutes on.
    for (int i = 0; i < 40; ++i) {
        Arrive("", 2 + i % 7, "아이폰 13 128GB", 500'000 + i * 1000, kT0 + 600 + i * 60);
    }
    const struct {
        int market;
        const char* subject;
        std::int64_t price;
        std::int64_t at;
        LinkReason reason;
    } arrivals[] = {
        {9, "iPhone 13 128GB 팝니다", 700'000, kT0 + 3 * 3600, LinkReason::SameSubject},
        {1, "[끌올] 아이폰13 128기가", 650'000, kT0 + 3 * kDay, LinkReason::SameMarket},
    };
    for (const auto& a : arrivals) {
        const LinkResult r = Arrive("", a.market, a.subject, a.price, a.at);
        EXPECT_EQ(r.clusterId, item.clusterId) << a.subject;
        // Compared by name so a failure prints readable reasons.
        EXPECT_EQ(LinkReasonName(r.reason), LinkReasonName(a.reason)) << a.subject;
    }
}

TEST_P(ClusterStore, PriceChangesFollowTheListingAndNonsenseIsLeftOut) {
    const LinkResult first = Arrive("", 1, "다이슨 V11 청소기", 400'000, kT0);
    const std::int64_t id = lastId_;
    const struct {
        std::int64_t price;
        std::int64_t expectedPrice;
        std::int64_t expectedPrevious;
    } changes[] = {
        {380'000, 380'000, 400'000},        {380'000, 380'000, 400'000}, {-1, 380'000, 400'000},
        {99'999'999'999, 380'000, 400'000}, {360'000, 360'000, 380'000},
    };
    for (const auto& c : changes) {
        db_->Transaction([&] { EXPECT_TRUE(RecordPrice(*db_, id, c.price, kT0 + kDay)); });
        const auto facts = ClusterFactsOf(*db_, id);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->clusterId, first.clusterId);
        EXPECT_EQ(facts->price, c.expectedPrice) << c.price;
        EXPECT_EQ(facts->previousPrice, c.expectedPrevious) << c.price;
    }
    // 400 000, 380 000 and 360 000.
    EXPECT_EQ(ClusterFactsOf(*db_, id)->history.size(), 3U);
    // An unknown listing records nothing and has no facts.
    db_->Transaction([&] { EXPECT_FALSE(RecordPrice(*db_, 99999, 1000, kT0)); });
    EXPECT_FALSE(ClusterFactsOf(*db_, 99999));
}

TEST_P(ClusterStore, ThousandsOfRepostsKeepEveryListingAndABoundedHistory) {
    LinkCaps caps;
    // History keeps at most eight entries per cluster.
    caps.priceHistory = 8;
    const int reposts = 1500;
    std::int64_t cluster = 0;
    // Inclusive bound: 1 501 arrivals alternating between markets 1 and 2, the price cycling from
    // 300 000 to 304 000.
    for (int i = 0; i <= reposts; ++i) {
        // A bump every hour, the price going up and down by a few won.
        const LinkResult r = Arrive("bumper", 1 + i % 2, "닌텐도 스위치 OLED 화이트",
                                    300'000 + (i % 5) * 1000, kT0 + i * 3600, 0, caps);
        // The first arrival fixes the cluster that all later ones must join.
        cluster = cluster == 0 ? r.clusterId : cluster;
        ASSERT_EQ(r.clusterId, cluster) << i;
    }
    const auto facts = ClusterFactsOf(*db_, lastId_);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->listings, reposts + 1);
    // Of 1 501 listings, market 1's first is new and market 2's first a cross-post, leaving 1 499
    // reposts.
    EXPECT_EQ(facts->reposts, reposts - 1); // the second market's first is a cross-post
    EXPECT_EQ(facts->markets, 2);
    EXPECT_EQ(facts->history.size(), 8U);
    EXPECT_EQ(facts->history.back().listingId, lastId_);
    // The cap trims history only; every listing row stays.
    EXPECT_EQ(db_->QueryInt("SELECT count(*) FROM cluster_listings"), reposts + 1);
}

TEST_P(ClusterStore, SellerRecordAcrossMarkets) {
    // Day 40, so the 30-day window starts at day 10.
    const std::int64_t now = kT0 + 40 * kDay;
    const struct {
        int market;
        const char* subject;
        std::int64_t at;
        int fraud;
    } arrivals[] = {
        {1, "아이폰 12 64기가", kT0, 0},
        {2, "갤럭시 버즈2 프로", kT0 + 20 * kDay, 3},
        {2, "맥북 에어 M1", kT0 + 35 * kDay, 1},
        {5, "닌텐도 스위치", kT0 + 39 * kDay, 0},
    };
    for (const auto& a : arrivals) {
        Arrive("fast_seller", a.market, a.subject, 500'000, a.at, a.fraud);
    }
    // Same subject, no seller: lastId_ - 1 is fast_seller's day-39 listing and lastId_ this
    // sellerless one.
    Arrive("", 1, "아이폰 12 64기가", 500'000, kT0);
    const auto seller = SellerFactsOf(*db_, lastId_ - 1, now);
    ASSERT_TRUE(seller);
    EXPECT_EQ(seller->seller, "fast_seller");
    EXPECT_EQ(seller->firstSeen, kT0);
    // Days 20, 35 and 39 fall in the window; day 0 does not.
    EXPECT_EQ(seller->listings30Days, 3);
    EXPECT_EQ(seller->markets, 3);
    // The expected 3 is the largest count reported, not the sum 4.
    EXPECT_EQ(seller->fraudReports, 3);
    EXPECT_FALSE(SellerFactsOf(*db_, lastId_, now)); // no handle, no record
}

INSTANTIATE_TEST_SUITE_P(Backends, ClusterStore,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             return param.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
} // namespace pelorind::cluster
