/*
 * Decides whether two listings are the same item, by a fixed order of rules. Two vetoes come
 * first: different known sellers, and digit words that disagree. Then come same image, then same
 * seller. The subject and market rules apply only when the two sellers are not both known and the
 * subjects and traits are identical. Helpers compare prices, times and digit words, and
 * BelievablePrice and SellerHandle clean the inputs that SightingOf feeds these rules.
 */
#include "server/cluster/LinkRules.h"

#include "server/cluster/SubjectKey.h"

#include <algorithm>
#include <cstdlib>

namespace pelorind::cluster {
namespace {

// Prices above this count as not believable and become 0.
constexpr std::int64_t kMostBelievablePrice = 2'000'000'000; // won

// Inclusive: exactly window seconds apart still counts as within.
bool Within(std::int64_t a, std::int64_t b, std::int64_t window) {
    return std::llabs(a - b) <= window;
}

// Both prices known and the larger at most factor times the smaller.
bool PricesWithinFactor(std::int64_t a, std::int64_t b, double factor) {
    if (a <= 0 || b <= 0) {
        return false;
    }
    // For example, 100000 and 125000 with factor 1.3: 125000 <= 130000, so they agree.
    const auto [low, high] = std::minmax(a, b);
    return static_cast<double>(high) <= static_cast<double>(low) * factor;
}

// An unknown price does not speak against a link; a very different one does.
bool PricesAllow(std::int64_t a, std::int64_t b, double factor) {
    return a <= 0 || b <= 0 || PricesWithinFactor(a, b, factor);
}

// Model numbers and sizes name the item: when both subjects have some, they
// must be the same.
bool NumbersAgree(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Only words made of digits alone count. SubjectWords splits at changes of script, so "R6"
    // arrives as "r" and "6", and the "6" counts. The two lists match as wholes when both come
    // sorted from SubjectWords.
    auto numbers = [](const std::vector<std::string>& words) {
        std::vector<std::string> out;
        for (const std::string& w : words) {
            if (!w.empty() &&
                std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                out.push_back(w);
            }
        }
        return out;
    };
    const auto na = numbers(a);
    const auto nb = numbers(b);
    return na.empty() || nb.empty() || na == nb;
}

// A repost on the same market at the same or a somewhat lower price.
bool RepostPrice(const Sighting& earlier, const Sighting& later, double drop) {
    // For example, with earlier 100000 and drop 0.25, a later price from 75000 to 100000 passes; a
    // raise, or either price unknown, fails.
    return earlier.price > 0 && later.price > 0 && later.price <= earlier.price &&
           static_cast<double>(later.price) >= static_cast<double>(earlier.price) * (1.0 - drop);
}

} // namespace

const char* LinkReasonName(LinkReason reason) {
    switch (reason) {
    case LinkReason::SameImage:
        return "image";
    case LinkReason::SameSeller:
        return "seller";
    case LinkReason::SameSubject:
        return "subject";
    case LinkReason::SameMarket:
        return "market";
    case LinkReason::None:
        break;
    }
    return "none";
}

LinkReason Decide(const Sighting& arriving, const Sighting& known, const LinkLimits& limits) {
    const bool bothSellers = !arriving.seller.empty() && !known.seller.empty();
    if ((bothSellers && arriving.seller != known.seller) ||
        !NumbersAgree(arriving.words, known.words)) {
        return LinkReason::None;
    }
    // The same image also needs a price that does not contradict it and at least one shared word.
    if (!arriving.image.empty() && arriving.image == known.image &&
        PricesAllow(arriving.price, known.price, limits.imagePriceFactor) &&
        WordOverlap(arriving.words, known.words) > 0.0) {
        return LinkReason::SameImage;
    }
    // The seller rule needs both handles known (equal, after the veto), identical traits, the
    // seller window, prices within the seller factor, and a word overlap of at least
    // sellerMinOverlap (0.6 by default).
    if (bothSellers && arriving.traits == known.traits &&
        Within(arriving.seenAt, known.seenAt, limits.sellerWindowSeconds) &&
        PricesAllow(arriving.price, known.price, limits.sellerPriceFactor) &&
        WordOverlap(arriving.words, known.words) >= limits.sellerMinOverlap) {
        return LinkReason::SameSeller;
    }
    // Below this line, only listings without two known sellers, with identical word lists and
    // traits, can link.
    if (bothSellers || static_cast<int>(arriving.words.size()) < limits.subjectMinWords ||
        arriving.words != known.words || arriving.traits != known.traits) {
        return LinkReason::None;
    }
    if (Within(arriving.seenAt, known.seenAt, limits.subjectWindowSeconds) && arriving.price > 0 &&
        arriving.price == known.price) {
        return LinkReason::SameSubject;
    }
    // The earlier listing goes first, so RepostPrice checks the later price against the earlier
    // one, whichever of the two arrived.
    const bool arrivingLater = arriving.seenAt >= known.seenAt;
    if (arriving.marketId == known.marketId &&
        Within(arriving.seenAt, known.seenAt, limits.marketWindowSeconds) &&
        RepostPrice(arrivingLater ? known : arriving, arrivingLater ? arriving : known,
                    limits.marketPriceDrop)) {
        return LinkReason::SameMarket;
    }
    return LinkReason::None;
}

std::int64_t BelievablePrice(std::int64_t won) {
    return won > 0 && won <= kMostBelievablePrice ? won : 0;
}

std::string SellerHandle(std::string_view sent) {
    // Strips ASCII spaces, tabs and line breaks at both ends and keeps at most 64 bytes; a blank
    // handle becomes empty, which the rules read as unknown.
    const auto begin = sent.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = sent.find_last_not_of(" \t\r\n");
    return std::string(sent.substr(begin, std::min<std::size_t>(end - begin + 1, 64)));
}

} // namespace pelorind::cluster
