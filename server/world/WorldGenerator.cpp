/*
 * Builds the sample world's markets and listings from the vocabulary tables, with one seeded rng_
 * behind every draw. MakeMarkets numbers markets from 1 and grades each by a shuffled rank.
 * MakeListing takes those markets and draws a category, product, market, subject words and the
 * listing's fields. Each Pick, Chance and Uniform advances rng_, so reordering, adding or removing
 * a draw changes every later value for the same seed.
 */
#include "server/world/WorldGenerator.h"

#include "core/common/Cp949.h"
#include "server/world/Vocabulary.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace pelorind {
namespace {

// Subjects stay within the 100-byte row field once in code page 949.
constexpr std::size_t kMaxSubjectBytes = 100;

// Returns a reference to a uniformly drawn element, so items must not be empty. It works for spans
// and vectors alike because it needs only size() and operator[].
template <typename Span> auto& Pick(Span&& items, std::mt19937_64& rng) {
    std::uniform_int_distribution<std::size_t> d(0, items.size() - 1);
    return items[d(rng)];
}

} // namespace

// percent is pos/count as a percentage rounded up. Position 3 of 20 gives (300+19)/20 = 15, grade
// 1; position 4 gives 20, grade 2; position 11 gives 55, grade 4. A count of zero or less counts
// as 100, grade 4.
int MarketGrade(int pos, int count) {
    const int percent = count > 0 ? (pos * 100 + count - 1) / count : 100;
    if (percent <= 15) {
        return 1;
    }
    if (percent <= 30) {
        return 2;
    }
    if (percent <= 50) {
        return 3;
    }
    return 4;
}

// Negative amounts print as 0. The first group takes the leftover digits: 12000 has 5 digits, so
// lead is 2, giving "12" then ",000". 123456 has lead 3 and gives "123,456".
std::string FormatPrice(std::int64_t won) {
    std::string digits = std::to_string(won < 0 ? 0 : won);
    std::string out;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out.push_back(',');
        out.append(digits, i, 3);
    }
    return out + pelorin::K("원");
}

int WorldGenerator::Uniform(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng_);
}

bool WorldGenerator::Chance(double p) {
    return std::bernoulli_distribution(p)(rng_);
}

// ranks is a shuffled permutation of 1..count, so each market gets a distinct rank position.
std::vector<MarketInfo> WorldGenerator::MakeMarkets(int count) {
    std::vector<int> ranks(static_cast<std::size_t>(count));
    std::iota(ranks.begin(), ranks.end(), 1);
    std::shuffle(ranks.begin(), ranks.end(), rng_);
    std::vector<MarketInfo> markets;
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = std::string(Pick(world::MarketStems(), rng_)) +
                           std::string(Pick(world::MarketKinds(), rng_));
        if (Chance(0.3)) {
            name.insert(0, 1, ' ').insert(0, std::string(Pick(world::Regions(), rng_)));
        }
        const std::string base = name;
        // A name already taken gets " 2", " 3" and so on appended to the unsuffixed base until it
        // is new, so two equal draws become "X" and "X 2".
        for (int n = 2; names.count(name) != 0; ++n) {
            name = base + " " + std::to_string(n);
        }
        names.insert(name);
        MarketInfo market;
        market.id = i + 1;
        market.name = pelorin::K(name);
        market.url = "https://market" + std::to_string(market.id) + ".example.kr";
        market.rankPos = ranks[static_cast<std::size_t>(i)];
        market.grade = MarketGrade(market.rankPos, count);
        market.loginKind = Chance(0.3) ? 1 : 0;
        market.safeDealing = Chance(0.4) ? 1 : 0;
        markets.push_back(std::move(market));
    }
    return markets;
}

Listing WorldGenerator::MakeListing(const std::vector<MarketInfo>& markets, std::int64_t regTime,
                                    std::string& subjectUtf8) {
    const auto tops = world::Categories().subspan(1); // "전체" has no goods of its own
    const world::TopCategory& top = Pick(tops, rng_);
    const world::LeafCategory& leaf = Pick(top.leaves, rng_);
    const world::Product& product = Pick(leaf.products, rng_);
    const MarketInfo& market = Pick(markets, rng_);

    std::vector<std::string_view> parts;
    if (Chance(0.15)) {
        parts.push_back(Pick(world::Regions(), rng_));
    }
    if (Chance(0.35)) {
        parts.push_back(Pick(world::Conditions(), rng_));
    }
    parts.push_back(product.name);
    if (!product.variants.empty() && Chance(0.7)) {
        parts.push_back(Pick(product.variants, rng_));
    }
    if (Chance(0.4)) {
        parts.push_back(Pick(world::Extras(), rng_));
    }
    if (Chance(0.8)) {
        parts.push_back(Pick(world::Endings(), rng_));
    }
    // Parts join with single spaces in the fixed order region, condition, product, variant, extra,
    // ending. The first part that would make K(next) longer than 100 bytes ends the loop, and
    // every later part is dropped even if shorter. A first part that is already too long leaves
    // the subject empty.
    std::string subject;
    for (std::string_view part : parts) {
        std::string next = subject.empty() ? std::string(part) : subject + " " + std::string(part);
        if (pelorin::K(next).size() > kMaxSubjectBytes) {
            break;
        }
        subject = std::move(next);
    }
    subjectUtf8 = subject;

    Listing listing;
    listing.marketId = market.id;
    listing.marketName = market.name;
    listing.url = market.url; // the caller appends the listing's own path
    listing.subject = pelorin::K(subject);
    listing.marketRank = market.grade;
    listing.loginKind = market.loginKind;
    listing.safeDealing = market.safeDealing;
    listing.category1 = top.id;
    listing.category2 = leaf.id;
    listing.isDonation = Chance(0.02) ? 1 : 0;
    // Donations, and 5% of the other listings, keep priceValue unset. Otherwise the price is drawn
    // in whole thousands: a band of 15,500 to 20,900 gives Uniform(15, 20) * 1000. A drawn 0 is
    // raised to 1000.
    if (listing.isDonation == 0 && !Chance(0.05)) {
        const int price = Uniform(product.minPrice / 1000, product.maxPrice / 1000) * 1000;
        listing.priceValue = std::max(price, 1000);
    }
    listing.priceText = FormatPrice(listing.priceValue);
    listing.prepaidPhone = Chance(0.02) ? 1 : 0;
    if (Chance(0.05)) {
        listing.cheatNumber = "010" + std::to_string(Uniform(10000000, 99999999));
        listing.cheatCount = Chance(0.6) ? Uniform(1, 12) : 0;
    }
    listing.regTime = regTime;
    listing.itemKind = Chance(0.85) ? 1 : 2;
    listing.dealingKind = Uniform(1, 3);
    listing.sellerKind = Chance(0.8) ? 1 : 2;
    return listing;
}

} // namespace pelorind
