// The hot-search cache on its own: which listing changes drop which kept
// replies, replies computed across a change, and the memory bound.
#include "server/cache/HotCache.h"

#include "core/common/Cp949.h"
#include "server/cache/CharKeys.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace pelorind::cache {
namespace {

using pelorin::K;

// A fixed clock value, passed as now to every Store, Find, Arrived and Changed call and given to
// each listing as its registration time, so listing ages and reply expiry are all measured from
// one instant.
constexpr std::int64_t kNow = 1'800'000'000;

SearchConditions Keyword(const char* utf8) {
    SearchConditions c;
    c.keyword = K(utf8);
    // Splits the keyword at single blanks. For "캠핑 랜턴" the first pass finds the blank and pushes
    // "캠핑", then find returns npos, substr takes the rest as "랜턴", start is set to the size and
    // the loop ends.
    for (std::size_t start = 0; start < c.keyword.size();) {
        const std::size_t blank = c.keyword.find(' ', start);
        c.words.push_back(c.keyword.substr(start, blank - start));
        start = blank == std::string::npos ? c.keyword.size() : blank + 1;
    }
    return c;
}

// Registered at kNow, so no age condition rejects the listing unless regTime is moved afterwards,
// as it is for old.
Listing Item(std::int64_t id, const char* subjectUtf8, std::int64_t price = 10000) {
    Listing l;
    l.id = id;
    l.subject = K(subjectUtf8);
    l.priceValue = price;
    l.regTime = kNow;
    return l;
}

// The filler frame makes the reply's size follow frameBytes. expiresAt is 300 seconds after kNow,
// which ExpiredReplyIsNotSent relies on.
KeptReply Reply(SearchConditions c, std::vector<std::int64_t> shown, std::size_t frameBytes = 64) {
    KeptReply r;
    r.frames = {std::string(frameBytes, 'f'), "end"};
    r.listings = std::move(shown);
    r.conditions = std::move(c);
    r.expiresAt = kNow + 300;
    return r;
}

// Only maxBytes is set. The other limits keep their defaults, and readLag is raised only in the
// replica test.
HotCache::Limits Bound(std::size_t bytes) {
    HotCache::Limits limits;
    limits.maxBytes = bytes;
    return limits;
}

// One kept reply and one change to a listing: kept or dropped.
TEST(HotCacheTest, ListingChangesDropExactlyTheRepliesTheyCouldChange) {
    enum class Kind { Arrived, Changed, Withdrawn };
    struct Case {
        const char* name;
        SearchConditions conditions;
        std::vector<std::int64_t> shown;
        Kind kind;
        Listing listing;
        bool dropped;
    };
    // A bound of 20000 puts the 30000 arrival outside it and the 15000 arrival inside it.
    SearchConditions cheap = Keyword("캠핑 랜턴");
    cheap.priceTo = 20000;
    SearchConditions donation;
    donation.mode = SearchConditions::Mode::Donation;
    SearchConditions recent = Keyword("랜턴");
    recent.searchTermDays = 3;
    // Registered four days before kNow, one day past recent's three-day window, so its arrival
    // cannot enter that reply.
    Listing old = Item(9, "캠핑 랜턴");
    old.regTime = kNow - 4 * 86400;
    Listing given = Item(9, "텐트 나눔");
    given.isDonation = 1;
    const Case cases[] = {
        {"arrival with every word",
         Keyword("캠핑 랜턴"),
         {1, 2},
         Kind::Arrived,
         Item(9, "[판매] 캠핑용 랜턴 새것"),
         true},
        {"arrival with one word of two",
         Keyword("캠핑 랜턴"),
         {1, 2},
         Kind::Arrived,
         Item(9, "캠핑 의자"),
         false},
        {"arrival of another keyword",
         Keyword("랜턴"),
         {1},
         Kind::Arrived,
         Item(9, "아이폰 13"),
         false},
        {"arrival above the price bound",
         cheap,
         {1},
         Kind::Arrived,
         Item(9, "캠핑 랜턴", 30000),
         false},
        {"arrival within the price bound",
         cheap,
         {1},
         Kind::Arrived,
         Item(9, "캠핑 랜턴", 15000),
         true},
        {"arrival older than the listing age", recent, {1}, Kind::Arrived, old, false},
        {"ASCII letters in another case",
         Keyword("iPhone"),
         {1},
         Kind::Arrived,
         Item(9, "IPHONE 13 판매"),
         true},
        {"donation arrival, donation reply", donation, {1}, Kind::Arrived, given, true},
        {"other arrival, donation reply", donation, {1}, Kind::Arrived, Item(9, "텐트"), false},
        {"withdrawal of a shown listing",
         Keyword("랜턴"),
         {1, 5, 7},
         Kind::Withdrawn,
         Item(5, ""),
         true},
        {"withdrawal of a listing not shown",
         Keyword("랜턴"),
         {1, 7},
         Kind::Withdrawn,
         Item(5, ""),
         false},
        {"shown listing changed away", Keyword("랜턴"), {5}, Kind::Changed, Item(5, "텐트"), true},
        {"listing changed into the reply",
         Keyword("랜턴"),
         {1},
         Kind::Changed,
         Item(5, "랜턴 가격내림"),
         true},
        {"unshown listing changed elsewhere",
         Keyword("랜턴"),
         {1},
         Kind::Changed,
         Item(5, "텐트"),
         false},
    };
    // A fresh cache for each case means invalidations counts only that case's single change. The
    // ticket is taken right before Store, so no change falls between them.
    for (const Case& c : cases) {
        HotCache cache(Bound(1 << 20));
        ASSERT_TRUE(cache.Store("k", Reply(c.conditions, c.shown), cache.Take(), kNow)) << c.name;
        switch (c.kind) {
        case Kind::Arrived:
            cache.Arrived(c.listing, kNow);
            break;
        case Kind::Changed:
            cache.Changed(c.listing, kNow);
            break;
        case Kind::Withdrawn:
            cache.Withdrawn(c.listing.id);
            break;
        }
        // A drop must show both ways: Find returns null, and the invalidation count is exactly
        // one.
        EXPECT_EQ(cache.Find("k", kNow) == nullptr, c.dropped) << c.name;
        EXPECT_EQ(cache.GetStats().invalidations, c.dropped ? 1u : 0u) << c.name;
    }
}

// A reply computed while a listing changed may or may not hold the change;
// it is kept only when the change cannot touch it.
TEST(HotCacheTest, ReplyComputedAcrossAChangeIsKeptOnlyWhenUntouched) {
    // meanwhile runs between Take and Store and stands for changes made while the reply was being
    // computed.
    struct Case {
        const char* name;
        std::function<void(HotCache&)> meanwhile;
        bool kept;
    };
    const Case cases[] = {
        {"nothing happened", [](HotCache&) {}, true},
        {"matching arrival", [](HotCache& c) { c.Arrived(Item(50, "랜턴 팝니다"), kNow); }, false},
        {"other arrival", [](HotCache& c) { c.Arrived(Item(50, "텐트 팝니다"), kNow); }, true},
        {"shown listing sold", [](HotCache& c) { c.Withdrawn(3); }, false},
        {"other listing sold", [](HotCache& c) { c.Withdrawn(4); }, true},
        {"everything cleared", [](HotCache& c) { c.Clear(); }, false},
    };
    for (const Case& c : cases) {
        HotCache cache(Bound(1 << 20));
        // Because the ticket comes before the change, Store judges the reply for "랜턴" showing
        // listings 1 and 3 against it. An arrival carrying 랜턴, the withdrawal of 3 or Clear refuse
        // it; listing 4 or a 텐트 subject do not.
        const HotCache::Ticket ticket = cache.Take();
        c.meanwhile(cache);
        EXPECT_EQ(cache.Store("k", Reply(Keyword("랜턴"), {1, 3}), ticket, kNow), c.kept) << c.name;
        // Find agrees with Store's result, so a refused Store leaves nothing under the key.
        EXPECT_EQ(cache.Find("k", kNow) != nullptr, c.kept) << c.name;
    }
}

// Read from a replica: a change made shortly before the search began may
// be missing from what it read.
TEST(HotCacheTest, ReplicaReadRefusesChangesJustBeforeTheSearch) {
    HotCache::Limits limits = Bound(1 << 20);
    limits.readLag = std::chrono::hours(1);
    HotCache cache(limits);
    // The arrival comes before Take, yet with an hour of read lag it still counts against the new
    // ticket. The 랜턴 reply is refused; the 텐트 reply, which that arrival cannot touch, is kept.
    cache.Arrived(Item(50, "랜턴 팝니다"), kNow);
    EXPECT_FALSE(cache.Store("k", Reply(Keyword("랜턴"), {1}), cache.Take(), kNow));
    EXPECT_TRUE(cache.Store("k", Reply(Keyword("텐트"), {1}), cache.Take(), kNow));
}

TEST(HotCacheTest, MemoryBoundHoldsAndTheLeastRecentlyUsedGoFirst) {
    // Five hundred cold replies with 1000-byte frames add far more than 64 KiB, so evictions must
    // happen.
    constexpr std::size_t kBound = 64 * 1024;
    HotCache cache(Bound(kBound));
    ASSERT_TRUE(cache.Store("hot", Reply(Keyword("랜턴"), {1}, 1000), cache.Take(), kNow));
    for (int i = 0; i < 500; ++i) {
        // Finding hot on every round keeps it the most recently used, so least-recently-used
        // eviction always picks a cold entry.
        ASSERT_NE(cache.Find("hot", kNow), nullptr) << "used all along, so never evicted";
        cache.Store("cold" + std::to_string(i), Reply(Keyword("텐트"), {1, 2, 3}, 1000),
                    cache.Take(), kNow);
        ASSERT_LE(cache.GetStats().bytes, kBound);
    }
    const auto stats = cache.GetStats();
    EXPECT_GT(stats.evictions, 0u);
    // cold0 has gone unused the longest, while cold499 was stored last.
    EXPECT_EQ(cache.Find("cold0", kNow), nullptr);
    EXPECT_NE(cache.Find("cold499", kNow), nullptr);
    // One reply bigger than an eighth of the bound is not kept at all.
    EXPECT_FALSE(cache.Store("huge", Reply(Keyword("랜턴"), {1}, kBound / 8), cache.Take(), kNow));
    // The refused Store adds nothing to the byte count.
    EXPECT_LE(cache.GetStats().bytes, kBound);
}

TEST(HotCacheTest, ExpiredReplyIsNotSent) {
    HotCache cache(Bound(1 << 20));
    ASSERT_TRUE(cache.Store("k", Reply(Keyword("랜턴"), {1}), cache.Take(), kNow));
    EXPECT_NE(cache.Find("k", kNow + 299), nullptr);
    // expiresAt is kNow + 300: the reply is found at 299 seconds but not at 300, so it is gone
    // from its expiry second on.
    EXPECT_EQ(cache.Find("k", kNow + 300), nullptr);
    // The Find of the expired reply leaves no entry behind.
    EXPECT_EQ(cache.GetStats().entries, 0u);
}

// WordsKey must succeed for each search word, and its key must be among the subject's keys.
// binary_search needs SubjectKeys to return them sorted.
TEST(CharKeysTest, SubjectOffersTheKeyOfEveryWordTheSearchFindsInIt) {
    struct Case {
        const char* name;
        std::string subject;
        std::vector<std::string> words;
    };
    // The cases cover a word inside a longer word (캠핑 in 캠핑용), an upper-case subject against a
    // lower-case word, a single letter, and digits joined to letters.
    const Case cases[] = {
        {"Korean words", K("[판매] 캠핑용 랜턴"), {K("랜턴"), K("캠핑")}},
        {"letters in another case", "IPHONE 13", {"iphone"}},
        {"one character", K("텐트 A"), {"a"}},
        {"mixed", K("갤럭시S22 울트라"), {K("S22"), K("울트라")}},
    };
    for (const Case& c : cases) {
        const auto key = WordsKey(c.words);
        ASSERT_TRUE(key) << c.name;
        const auto keys = SubjectKeys(c.subject);
        EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), *key)) << c.name;
    }
    // A word with a byte that is no character has no safe key.
    EXPECT_FALSE(WordsKey({"\x81"}));
    // An empty word list also gives no key.
    EXPECT_FALSE(WordsKey({}));
}

} // namespace
} // namespace pelorind::cache
