#include "server/cluster/LinkRules.h"

#include "server/cluster/SubjectKey.h"

#include <algorithm>
#include <cstdlib>

namespace pelorind::cluster {
namespace {

constexpr std::int64_t kMostBelievablePrice = 2'000'000'000; // won

bool Within(std::int64_t a, std::int64_t b, std::int64_t window) {
    return std::llabs(a - b) <= window;
}

// Both prices known and the larger at most factor times the smaller.
bool PricesWithinFactor(std::int64_t a, std::int64_t b, double factor) {
    if (a <= 0 || b <= 0) {
        return false;
    }
    const auto [low, high] = std::minmax(a, b);
    return static_cast<double>(high) <= static_cast<double>(low) * factor;
}

// An unknown price does not speak against a link; a very different one does.
bool PricesAllow(std::int64_t a, std::int64_t b, double factor) {
    return a <= 0 || b <= 0 || PricesWithinFactor(a, b, factor);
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
    case LinkReason::None:
        break;
    }
    return "none";
}

LinkReason Decide(const Sighting& arriving, const Sighting& known, const LinkLimits& limits) {
    const bool bothSellers = !arriving.seller.empty() && !known.seller.empty();
    if (bothSellers && arriving.seller != known.seller) {
        return LinkReason::None;
    }
    if (!arriving.image.empty() && arriving.image == known.image &&
        PricesAllow(arriving.price, known.price, limits.imagePriceFactor) &&
        WordOverlap(arriving.words, known.words) > 0.0) {
        return LinkReason::SameImage;
    }
    if (bothSellers && Within(arriving.seenAt, known.seenAt, limits.sellerWindowSeconds) &&
        PricesAllow(arriving.price, known.price, limits.sellerPriceFactor) &&
        WordOverlap(arriving.words, known.words) >= limits.sellerMinOverlap) {
        return LinkReason::SameSeller;
    }
    if (static_cast<int>(arriving.words.size()) >= limits.subjectMinWords &&
        arriving.words == known.words &&
        Within(arriving.seenAt, known.seenAt, limits.subjectWindowSeconds) &&
        PricesWithinFactor(arriving.price, known.price, 1.0 + limits.subjectPriceSpread)) {
        return LinkReason::SameSubject;
    }
    return LinkReason::None;
}

std::int64_t BelievablePrice(std::int64_t won) {
    return won > 0 && won <= kMostBelievablePrice ? won : 0;
}

std::string SellerHandle(std::string_view sent) {
    const auto begin = sent.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = sent.find_last_not_of(" \t\r\n");
    return std::string(sent.substr(begin, std::min<std::size_t>(end - begin + 1, 64)));
}

} // namespace pelorind::cluster
