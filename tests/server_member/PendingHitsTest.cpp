/*
 * Checks PendingHits, which queues hits per member, each with a watch id, a listing id, shared row
 * text and a time. Take removes up to a limit, oldest first, so overlapping takers never get the
 * same hit, and PutBack returns a taken batch ahead of newer hits. The constructor's bounds cap
 * the hits kept per member and their age, while DropWatch and DropMember remove hits before they
 * are taken.
 */
#include "server/watch/PendingHits.h"

#include <gtest/gtest.h>

namespace pelorind::watch {
namespace {

// Rows are shared immutable text, so one string can back several hits.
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

TEST(PendingHits, EachHitIsTakenOnceUnlessPutBack) {
    PendingHits pending({});
    pending.Push("m1", 1, 100, Row("a"), 1000);
    pending.Push("m2", 1, 100, Row("a"), 1000);
    pending.Push("m1", 2, 101, Row("b"), 1001);

    // Two overlapping scans of one member share nothing.
    auto first = pending.Take("m1", 1);
    // The Take with limit 1 already removed listing 100, so this one finds only 101 for m1.
    auto second = pending.Take("m1", 10);
    EXPECT_EQ(Listings(first), (std::vector<std::int64_t>{100}));
    EXPECT_EQ(Listings(second), (std::vector<std::int64_t>{101}));
    EXPECT_TRUE(pending.Take("m1", 10).empty());

    // A reply that failed gives its hits back, ahead of newer ones.
    pending.Push("m1", 1, 102, Row("c"), 1002);
    // Each PutBack goes ahead of what is queued: after second the queue is 101, 102, and after
    // first it is 100, 101, 102.
    pending.PutBack("m1", std::move(second));
    pending.PutBack("m1", std::move(first));
    EXPECT_EQ(Listings(pending.Take("m1", 10)), (std::vector<std::int64_t>{100, 101, 102}));
    // m2's hit on listing 100 is separate from m1's and is still there.
    EXPECT_EQ(Listings(pending.Take("m2", 10)), (std::vector<std::int64_t>{100}));
    EXPECT_EQ(pending.Size(), 0u);
}

TEST(PendingHits, TakeIsLimitedAndOldestFirst) {
    PendingHits pending({});
    for (int i = 0; i < 5; ++i) {
        pending.Push("m", 1, 100 + i, Row("r"), 1000);
    }
    EXPECT_EQ(Listings(pending.Take("m", 2)), (std::vector<std::int64_t>{100, 101}));
    EXPECT_EQ(Listings(pending.Take("m", 10)), (std::vector<std::int64_t>{102, 103, 104}));
}

TEST(PendingHits, BoundedPerMemberAndByAge) {
    // At most 3 hits per member and an age limit of 100: of five pushes, only listings 102 to 104
    // remain.
    PendingHits pending({3, 100});
    for (int i = 0; i < 5; ++i) {
        pending.Push("m", 1, 100 + i, Row("r"), 1000);
    }
    EXPECT_EQ(pending.Size(), 3u);             // 100 and 101 went for the newer ones
    // Pushed at 1101, the hits stamped 1000 are 101 old, past the limit of 100, so they are
    // dropped.
    pending.Push("m", 1, 200, Row("r"), 1101); // the others are too old now
    EXPECT_EQ(Listings(pending.Take("m", 10)), (std::vector<std::int64_t>{200}));
}

TEST(PendingHits, DroppedWithTheirEntryOrMember) {
    PendingHits pending({});
    pending.Push("m", 1, 100, Row("r"), 1000);
    pending.Push("m", 2, 100, Row("r"), 1000);
    pending.Push("n", 3, 100, Row("r"), 1000);
    // Removes only watch 1 of m; watch 2 and member n keep their hits.
    pending.DropWatch("m", 1);
    const auto left = pending.Take("m", 10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].watchId, 2);
    pending.Push("m", 2, 101, Row("r"), 1000);
    pending.DropMember("m");
    EXPECT_TRUE(pending.Take("m", 10).empty());
    EXPECT_EQ(pending.Size(), 1u);
    // All lists what remains as pairs with the member first; only n's hit is left.
    const auto all = pending.All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, "n");
}

} // namespace
} // namespace pelorind::watch
