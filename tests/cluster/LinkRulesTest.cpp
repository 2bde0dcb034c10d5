// The linking rules over labelled pairs: what is one item, and the
// look-alikes that must stay apart.
#include "server/cluster/LinkRules.h"

#include "core/common/Cp949.h"
#include "server/cluster/SubjectKey.h"

#include <gtest/gtest.h>

namespace pelorind::cluster {
namespace {

using pelorin::K;
// Seconds in a day, used with kT0, an arbitrary epoch second, to place sightings relative to each
// other.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kT0 = 1'700'000'000;

// A raw subject and the key SubjectKey must make from it after the subject goes through K.
struct KeyCase {
    const char* subject;
    const char* key;
};

// Keys drop sale words, brackets and punctuation, map Hangul names to Latin ones, lower-case them
// and split letters from digits. They list the words in sorted order: "R6" gives "r" and "6", and
// "128기가" gives "128" and "gb". A subject made only of sale words, or an empty one, keys to "".
TEST(SubjectKey, SpacingCasePunctuationAliasesAndSaleWordsReadAlike) {
    const KeyCase cases[] = {
        {"아이폰13 128기가 팝니다", "128 13 gb iphone"},
        {"iPhone 13, 128GB!!", "128 13 gb iphone"},
        {"[급처] 아이폰 13 (128 GB) 택포", "128 13 gb iphone"},
        {"갤럭시S23 울트라", "23 galaxy s ultra"},
        {"갤럭시 S-23 Ultra S급 판매합니다", "23 galaxy s ultra"},
        {"캐논 EOS-R6 바디", "6 canon eos r 바디"},
        {"팝니다!!! 급처 ~~~", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubjectKey(K(c.subject)), c.key) << c.subject;
    }
}

// WordOverlap is shared words over all distinct words. a splits into 5 words (R6 becomes two), and
// b adds 24, 105 and 렌즈 for 8 in all, so 5 / 8. Anything against an empty set is 0.
TEST(SubjectKey, OverlapCountsSharedWordsOverAll) {
    // Words are taken the same way SubjectKey splits them.
    const auto a = SubjectWords(K("캐논 EOS R6 바디"));
    const auto b = SubjectWords(K("캐논 EOS R6 바디 24-105 렌즈"));
    EXPECT_DOUBLE_EQ(WordOverlap(a, a), 1.0);
    EXPECT_NEAR(WordOverlap(a, b), 5.0 / 8.0, 1e-9); // 24, 105 and 렌즈 are new
    EXPECT_EQ(WordOverlap(a, {}), 0.0);
}

// Builds a Sighting through the same SellerHandle, SubjectWords and BelievablePrice steps the
// rules use, so each case feeds Decide normalised input. The id is left at 0, and image and traits
// default to empty and 0.
Sighting Seen(const char* seller, int market, const char* subject, std::int64_t price,
              std::int64_t at, const char* image = "", int traits = 0) {
    return {
        0,     market, SellerHandle(seller), SubjectWords(K(subject)), BelievablePrice(price), at,
        image, traits};
}

// One labelled pair: a sighting already known, one arriving, and the reason Decide must give, or
// None when they must stay apart.
struct LinkCase {
    const char* name;
    Sighting known;
    Sighting arriving;
    LinkReason expected;
};

// Which LinkReason applies depends on what the pair shares. A matching trimmed handle gives
// SameSeller, within a price and time window. Otherwise the subject links the pair only at the
// exact price and within a short time. A cheaper repost links on the same market within days, and
// a shared photo links only when the subjects agree. Handles compare case-sensitively after
// trimming the ends. A price tripled, 90 days, a week later on another market, or 10,000 apart
// without sellers each keeps the pair apart.
TEST(LinkRules, LabelledPairs) {
    const Sighting camera = Seen("camera_kim", 1, "캐논 EOS R6 바디 팝니다", 1'800'000, kT0);
    const Sighting phone = Seen("", 2, "아이폰13 128기가 팝니다", 700'000, kT0);
    const Sighting photo =
        Seen("", 3, "다이슨 V11 청소기", 400'000, kT0, "https://img.example/a/1.jpg");
    const LinkCase cases[] = {
        // One item.
        {"cross-post by the same seller", camera,
         Seen("camera_kim", 7, "캐논 EOS R6 바디 팝니다", 1'800'000, kT0 + 3600),
         LinkReason::SameSeller},
        {"renamed repost at a lower price", camera,
         Seen("camera_kim", 1, "[급처] 캐논 eos r6 바디 택포", 1'650'000, kT0 + 10 * kDay),
         LinkReason::SameSeller},
        {"handle sent with spacing around it", camera,
         Seen("  camera_kim ", 4, "캐논 EOS-R6 바디", 1'800'000, kT0 + kDay),
         LinkReason::SameSeller},
        {"Hangul and Latin names, no sellers", phone,
         Seen("", 5, "iPhone 13 128GB 판매", 700'000, kT0 + 12 * 3600), LinkReason::SameSubject},
        {"seller known on one market only", phone,
         Seen("phone_lee", 5, "아이폰 13 128GB", 700'000, kT0 + 3600), LinkReason::SameSubject},
        {"one-word subject, same price, same day", Seen("", 1, "책장", 50'000, kT0),
         Seen("", 2, "책장 팝니다 서울", 50'000, kT0 + 60), LinkReason::SameSubject},
        {"repost on the same market, cheaper, no sellers", phone,
         Seen("", 2, "[끌올] 아이폰13 128기가", 630'000, kT0 + 10 * kDay), LinkReason::SameMarket},
        {"same photo, no sellers", photo,
         Seen("", 8, "다이슨 청소기 V11 급처", 350'000, kT0 + 5 * kDay,
              "https://img.example/a/1.jpg"),
         LinkReason::SameImage},
        // Look-alikes that stay apart.
        {"two sellers with the same item", camera,
         Seen("camera_park", 2, "캐논 EOS R6 바디 팝니다", 1'800'000, kT0 + 60), LinkReason::None},
        {"look-alike handle", camera,
         Seen("camera_klm", 2, "캐논 EOS R6 바디 팝니다", 1'800'000, kT0 + 60), LinkReason::None},
        {"handle differing in case", camera,
         Seen("Camera_Kim", 2, "캐논 EOS R6 바디 팝니다", 1'800'000, kT0 + 60), LinkReason::None},
        {"same model at a very different price", phone,
         Seen("", 5, "아이폰13 128기가", 300'000, kT0 + kDay), LinkReason::None},
        {"same seller, price tripled", camera,
         Seen("camera_kim", 1, "캐논 EOS R6 바디", 5'400'000, kT0 + kDay), LinkReason::None},
        {"same seller, another item", camera,
         Seen("camera_kim", 1, "캐논 RF 50mm 렌즈", 300'000, kT0 + kDay), LinkReason::None},
        {"same seller, months later", camera,
         Seen("camera_kim", 1, "캐논 EOS R6 바디", 1'800'000, kT0 + 90 * kDay), LinkReason::None},
        {"same subject, no sellers, another market a week later", phone,
         Seen("", 5, "아이폰13 128기가", 700'000, kT0 + 7 * kDay), LinkReason::None},
        {"same subject, no sellers, close but not the same price", phone,
         Seen("", 5, "아이폰13 128기가", 690'000, kT0 + 3600), LinkReason::None},
        {"repost on the same market at a higher price, no sellers", phone,
         Seen("", 2, "아이폰13 128기가", 750'000, kT0 + 2 * kDay), LinkReason::None},
        {"repost on the same market far cheaper, no sellers", phone,
         Seen("", 2, "아이폰13 128기가", 450'000, kT0 + 2 * kDay), LinkReason::None},
        {"repost on the same market a month later, no sellers", phone,
         Seen("", 2, "아이폰13 128기가", 700'000, kT0 + 30 * kDay), LinkReason::None},
        {"other model number, same seller", camera,
         Seen("camera_kim", 1, "캐논 EOS R5 바디", 1'800'000, kT0 + kDay), LinkReason::None},
        {"other capacity, no sellers", phone, Seen("", 5, "아이폰13 256기가", 700'000, kT0 + 3600),
         LinkReason::None},
        {"same subject, nonsense price", phone,
         Seen("", 5, "아이폰13 128기가", 999'999'999'999, kT0 + kDay), LinkReason::None},
        {"subject of sale words only", Seen("", 1, "팝니다 급처", 10'000, kT0),
         Seen("", 2, "급처 팝니다!!", 10'000, kT0 + 60), LinkReason::None},
        {"same subject and price, another condition stated",
         Seen("", 1, "아이폰13 128기가", 700'000, kT0, "", 131),
         Seen("", 2, "아이폰13 128기가", 700'000, kT0 + 60, "", 231), LinkReason::None},
        {"same seller, same model in another condition",
         Seen("camera_kim", 1, "캐논 EOS R6 바디", 1'800'000, kT0, "", 131),
         Seen("camera_kim", 2, "캐논 EOS R6 바디", 1'750'000, kT0 + kDay, "", 231),
         LinkReason::None},
        {"hostile handle with a no-break space inside", camera,
         Seen("camera\xA0kim", 2, "캐논 EOS R6 바디", 1'800'000, kT0 + 60), LinkReason::None},
        {"hostile handle padded past the length kept", camera,
         Seen("camera_kim                                                                x", 2,
              "캐논 EOS R6 바디", 1'800'000, kT0 + 60),
         LinkReason::None},
        {"hostile subject stuffed with the item's words and more", camera,
         Seen("", 2, "캐논 EOS R6 바디 캐논 EOS R6 바디 렌즈 가방 삼각대", 1'800'000, kT0 + 60),
         LinkReason::None},
        {"a photo copied by another seller", Seen("kim", 3, "다이슨 V11", 400'000, kT0, "x.jpg"),
         Seen("lee", 3, "다이슨 V11", 400'000, kT0 + 60, "x.jpg"), LinkReason::None},
        {"a photo reused for an unrelated subject", photo,
         Seen("", 4, "닌텐도 스위치", 300'000, kT0 + 60, "https://img.example/a/1.jpg"),
         LinkReason::None},
    };
    // Names rather than enum values are compared so a failure prints readable reasons.
    for (const auto& c : cases) {
        EXPECT_EQ(LinkReasonName(Decide(c.arriving, c.known)), LinkReasonName(c.expected))
            << c.name;
        // The rules read the same both ways round.
        EXPECT_EQ(LinkReasonName(Decide(c.known, c.arriving)), LinkReasonName(c.expected))
            << c.name << " (reversed)";
    }
}

// BelievablePrice keeps 1 through 2,000,000,000 as sent and turns anything else into 0, meaning
// unknown. 2,000,000,000 stays, 2,000,000,001 becomes 0, and negatives and zero become 0.
TEST(LinkRules, PricesBeyondBeliefCountAsUnknown) {
    const struct {
        std::int64_t sent;
        std::int64_t used;
    } cases[] = {{-5, 0},
                 {0, 0},
                 {1, 1},
                 {1'800'000, 1'800'000},
                 {2'000'000'000, 2'000'000'000},
                 {2'000'000'001, 0},
                 {INT64_MAX, 0}};
    // Linking cases rely on this: the nonsense price case links to nothing because its price
    // counts as unknown.
    for (const auto& c : cases) {
        EXPECT_EQ(BelievablePrice(c.sent), c.used) << c.sent;
    }
}

} // namespace
} // namespace pelorind::cluster
