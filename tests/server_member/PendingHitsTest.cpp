#include "watch/PendingHits.h"

#include <gtest/gtest.h>

namespace pelorind::watch {
namespace {

std::shared_ptr<const std::string> Row(const std::string& text) {
    return std::make_shared<const std::string>(text);
}

std::vector<std::int64_t> Listings(const std::vector<PendingHit>& hits) {
    std::vector<std::int64_t> ids;
    for (const auto& hit : hits) {
        ids.push_back(hit.listingId);
    }
    return ids;
}

TEST(PendingHits, DeliveredOnceOnlyAfterConsume) {
    PendingHits pending({});
    pending.Push("m1", 1, 100, Row("a"), 1000);
    pending.Push("m2", 1, 100, Row("a"), 1000);
    pending.Push("m1", 2, 101, Row("b"), 1001);

    auto first = pending.Peek("m1", 10);
    EXPECT_EQ(Listings(first), (std::vector<std::int64_t>{100, 101}));
    // Not consumed (the reply never went out): the same hits again.
    EXPECT_EQ(Listings(pending.Peek("m1", 10)), Listings(first));

    // A hit arriving between Peek and Consume stays for the next scan.
    pending.Push("m1", 1, 102, Row("c"), 1002);
    pending.Consume("m1", first.back().seq);
    EXPECT_EQ(Listings(pending.Peek("m1", 10)), (std::vector<std::int64_t>{102}));
    EXPECT_EQ(Listings(pending.Peek("m2", 10)), (std::vector<std::int64_t>{100}));
}

TEST(PendingHits, PeekIsLimitedAndOldestFirst) {
    PendingHits pending({});
    for (int i = 0; i < 5; ++i) {
        pending.Push("m", 1, 100 + i, Row("r"), 1000);
    }
    const auto some = pending.Peek("m", 2);
    EXPECT_EQ(Listings(some), (std::vector<std::int64_t>{100, 101}));
    pending.Consume("m", some.back().seq);
    EXPECT_EQ(Listings(pending.Peek("m", 10)), (std::vector<std::int64_t>{102, 103, 104}));
}

TEST(PendingHits, BoundedPerMemberAndByAge) {
    PendingHits pending({3, 100});
    for (int i = 0; i < 5; ++i) {
        pending.Push("m", 1, 100 + i, Row("r"), 1000);
    }
    EXPECT_EQ(Listings(pending.Peek("m", 10)), (std::vector<std::int64_t>{102, 103, 104}));
    pending.Push("m", 1, 200, Row("r"), 1101); // the others are too old now
    EXPECT_EQ(Listings(pending.Peek("m", 10)), (std::vector<std::int64_t>{200}));
}

TEST(PendingHits, DroppedWithTheirEntryOrMember) {
    PendingHits pending({});
    pending.Push("m", 1, 100, Row("r"), 1000);
    pending.Push("m", 2, 100, Row("r"), 1000);
    pending.Push("n", 3, 100, Row("r"), 1000);
    pending.DropWatch("m", 1);
    ASSERT_EQ(pending.Peek("m", 10).size(), 1u);
    EXPECT_EQ(pending.Peek("m", 10)[0].watchId, 2);
    pending.DropMember("m");
    EXPECT_TRUE(pending.Peek("m", 10).empty());
    EXPECT_EQ(pending.Size(), 1u);
    const auto all = pending.All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, "n");
}

} // namespace
} // namespace pelorind::watch
