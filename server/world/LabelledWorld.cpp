/*
 * Builds a labelled sample world for benchmarking item clusters. MakeLabelledWorld checks its
 * inputs and runs a one-shot Builder. For each item number, the Builder draws a first listing from
 * a WorldGenerator seeded by the world seed and that number, then optional cross-posts and a chain
 * of reposts, each tagged with its item and Kind. Every other random choice comes from one
 * mt19937_64 seeded by options.seed, so the same seed and markets give the same world. WorldSeller
 * gives feeder listings handles of the same form without a Builder.
 */
#include "server/world/LabelledWorld.h"

#include "core/common/Cp949.h"
#include "server/world/WorldGenerator.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>

namespace pelorind {
namespace {

using Kind = LabelledListing::Kind;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

// How sellers reword a repost: a new lead-in and sale words, the words in
// another order, now and then a word of place.
constexpr std::array<std::string_view, 6> kLeadIns{"[급처]", "[끌올]", "가격내림",
                                                   "재업",   "(급매)", "[네고가능]"};
// Places a rewording may append; each of them also appears in world::Regions().
constexpr std::array<std::string_view, 4> kPlaces{"서울", "부산", "대전", "수원"};

// Splits on single spaces and drops empty runs, so leading, trailing or doubled spaces give no
// empty words: " a  b" gives ["a", "b"]. Past the last word, at becomes size plus one and the loop
// stops.
std::vector<std::string> Words(const std::string& utf8) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto space = utf8.find(' ', at);
        const auto end = space == std::string::npos ? utf8.size() : space;
        if (end > at) {
            words.push_back(utf8.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

// Keeps references to the options and markets, so both must outlive it; Build moves out_ away,
// leaving it moved-from.
class Builder {
public:
    Builder(const LabelledWorldOptions& options, const std::vector<MarketInfo>& markets)
        : options_(options), markets_(markets), rng_(options.seed) {}

    std::vector<LabelledListing> Build() {
        for (int item = 1; item <= options_.items; ++item) {
            AddItem(item);
        }
        // The sort is stable, so listings with equal times stay in the order they were added. Ids
        // are then handed out in time order, from 1.
        std::stable_sort(out_.begin(), out_.end(), [](const auto& a, const auto& b) {
            return a.listing.regTime < b.listing.regTime;
        });
        std::int64_t id = 0;
        for (auto& l : out_) {
            l.listing.id = ++id;
        }
        return std::move(out_);
    }

private:
    // Both draw from the shared rng_, so the order of calls fixes the world; Uniform includes both
    // ends.
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    std::int64_t Uniform(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
    }

    void AddItem(int item) {
        // Each item's generator is seeded from the world seed and the item number (seed 1, item 3
        // gives 7922). An item's base listing therefore doesn't depend on how many draws earlier
        // items used.
        WorldGenerator generator(options_.seed * 7919ULL + static_cast<std::uint64_t>(item));
        std::string subjectUtf8;
        const std::int64_t first = options_.start + Uniform(0, options_.spanDays * kDay);
        Listing base = generator.MakeListing(markets_, first, subjectUtf8);
        // A non-donation priced 0 is given 10000, so every non-donation item has a positive price
        // that a later price drop can lower.
        if (base.priceValue == 0 && base.isDonation == 0) {
            base.priceValue = 10000;
        }
        // The seller is drawn from 1 to options.sellers per item; with the defaults of 5000 items
        // and 1500 sellers, sellers own several items.
        const std::string seller =
            GeneratedSeller(static_cast<std::uint64_t>(Uniform(1, options_.sellers)));
        if (Chance(0.3)) {
            base.image = "https://img.example/" + std::to_string(item) + ".jpg";
        }
        Add(base, seller, item, Kind::First);
        // 40% of items get one or two cross-posts. Each goes on a market drawn from the whole
        // list, 10 minutes to 12 hours after the first post, keeping the base subject, price and
        // image.
        const int crossPosts = Chance(0.4) ? static_cast<int>(Uniform(1, 2)) : 0;
        for (int i = 0; i < crossPosts; ++i) {
            Listing copy = base;
            const MarketInfo& market = markets_[static_cast<std::size_t>(
                Uniform(0, static_cast<std::int64_t>(markets_.size()) - 1))];
            copy.marketId = market.id;
            copy.marketName = market.name;
            copy.regTime = first + Uniform(10 * 60, 12 * kHour);
            Add(copy, seller, item, Kind::CrossPost);
        }
        const int reposts = Chance(0.5) ? static_cast<int>(Uniform(1, 3)) : 0;
        Listing last = base;
        // Reposts chain from last, not base: each comes one to seven days after the previous one,
        // and a price drop carries into later reposts.
        for (int i = 0; i < reposts; ++i) {
            Listing again = last;
            again.regTime = last.regTime + Uniform(kDay, 7 * kDay);
            Kind kind = Kind::Repost;
            // The kind is chosen in this order: 35% renamed, else 40% a price drop if the price is
            // positive, else a plain repost, so about 26% are drops. A rename always rewords the
            // original subject, not the previous rewording.
            if (Chance(0.35)) {
                kind = Kind::RenamedRepost;
                again.subject = pelorin::K(Reworded(subjectUtf8));
            } else if (Chance(0.4) && again.priceValue > 0) {
                kind = Kind::PriceDrop;
                // Cuts the price by 5 to 20% and rounds down to a thousand: 123456 at 87 gives
                // 10740672 / 100 = 107406, then 107000.
                again.priceValue = again.priceValue * Uniform(80, 95) / 100 / 1000 * 1000;
                again.priceText = FormatPrice(again.priceValue);
            }
            Add(again, seller, item, kind);
            last = again;
        }
    }

    std::string Reworded(const std::string& utf8) {
        std::vector<std::string> words = Words(utf8);
        // With more than two words, half the time the last word moves to the front: ["a", "b",
        // "c"] becomes ["c", "a", "b"].
        if (words.size() > 2 && Chance(0.5)) {
            std::rotate(words.begin(), words.end() - 1, words.end());
        }
        if (Chance(0.3)) {
            words.emplace_back(kPlaces[static_cast<std::size_t>(Uniform(0, kPlaces.size() - 1))]);
        }
        std::string out(kLeadIns[static_cast<std::size_t>(Uniform(0, kLeadIns.size() - 1))]);
        for (const std::string& w : words) {
            out += " " + w;
        }
        return out;
    }

    void Add(Listing listing, const std::string& seller, int item, Kind kind) {
        // On markets that hide sellers the seller is emptied, so such listings can't be linked by
        // seller.
        listing.seller = MarketTellsSeller(listing.marketId) ? seller : std::string();
        out_.push_back({std::move(listing), item, kind});
    }

    const LabelledWorldOptions& options_;
    const std::vector<MarketInfo>& markets_;
    std::mt19937_64 rng_;
    std::vector<LabelledListing> out_;
};

} // namespace

bool MarketTellsSeller(int marketId) {
    // Ids 5, 10, 15 and so on, and 0, hide their sellers.
    return marketId % 5 != 0;
}

std::vector<LabelledListing> MakeLabelledWorld(const LabelledWorldOptions& options,
                                               const std::vector<MarketInfo>& markets) {
    // No markets would also make the market draw Uniform(0, -1), so both cases return an empty
    // world early.
    if (markets.empty() || options.items <= 0) {
        return {};
    }
    return Builder(options, markets).Build();
}

std::string GeneratedSeller(std::uint64_t number) {
    return "seller" + std::to_string(number);
}

std::string WorldSeller(std::uint64_t seed, std::int64_t listingId, int marketId) {
    constexpr std::uint64_t kSellers = 5000;
    if (!MarketTellsSeller(marketId)) {
        return {};
    }
    // Deterministic per seed and listing id: the first output modulo 5000, plus one, picks seller1
    // to seller5000, the same handle form as GeneratedSeller.
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(listingId));
    return GeneratedSeller(rng() % kSellers + 1);
}

} // namespace pelorind
