/*
 * Checks a client's saved-search record and tidies its keyword. The wire fields are parsed into
 * search info and copied as text into WatchConditions. The keyword is reduced to unique,
 * blank-separated words, and every other value is checked against the digit counts or small value
 * sets the client offers. A failure comes back as a reason text with empty conditions, not as an
 * exception.
 */
#include "server/watch/WatchConditions.h"

#include "core/common/TplSearchInfo.h"
#include "server/core/Limits.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

namespace pelorind::watch {
namespace {

// An empty text passes, which is how an unset numeric condition gets through. The digit cap keeps
// later integer parsing in range: 12 digits stays far below the int64 limit.
bool IsDigits(std::string_view text, std::size_t maxDigits) {
    return text.size() <= maxDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool OneOf(std::string_view text, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

} // namespace

std::vector<std::string> KeywordWords(std::string_view keyword) {
    std::vector<std::string> words;
    std::unordered_set<std::string_view> seen;
    std::size_t pos = 0;
    while (pos < keyword.size()) {
        // Every byte at or below the blank, control characters included, separates words. Bytes
        // are compared unsigned, so the multibyte characters of code page 949 (0x80 and above)
        // stay inside words.
        while (pos < keyword.size() && static_cast<unsigned char>(keyword[pos]) <= ' ') {
            ++pos;
        }
        std::size_t end = pos;
        while (end < keyword.size() && static_cast<unsigned char>(keyword[end]) > ' ') {
            ++end;
        }
        // The set holds views into keyword itself, and only the first copy of a word is kept: "red
        // bike red " gives red, bike.
        if (end > pos && seen.insert(keyword.substr(pos, end - pos)).second) {
            words.emplace_back(keyword.substr(pos, end - pos));
        }
        pos = end;
    }
    return words;
}

std::string NormaliseKeyword(std::string_view keyword) {
    std::string out;
    for (const auto& word : KeywordWords(keyword)) {
        if (!out.empty()) {
            out += ' ';
        }
        out += word;
    }
    return out;
}

ParsedConditions ParseSearchRecord(const std::vector<std::string>& fields) {
    const auto info = fields.size() == pelorin::kSearchInfoWireFieldCount
                          ? pelorin::ParseSearchInfo(fields)
                          : std::nullopt;
    if (!info) {
        return {std::nullopt, "search record must have 22 fields"};
    }
    if (info->Keyword.size() > limits::kMaxKeywordFieldBytes) {
        return {std::nullopt, "keyword too long"}; // before any work on it
    }
    WatchConditions c;
    c.memberKey = info->MemberKey;
    c.assignedOnly = info->AssignedOnly;
    c.category1Id = info->Category1ID;
    c.category2Id = info->Category2ID;
    c.priceFrom = info->PriceFrom;
    c.priceTo = info->PriceTo;
    c.priceStated = info->PriceStated;
    c.keyword = NormaliseKeyword(info->Keyword);
    c.dealingKind = info->DealingKind;
    c.sellerKind = info->SellerKind;
    c.itemKind = info->ItemKind;
    c.safeDealingKind = info->SafeDealingKind;
    c.loginKind = info->LoginKind;
    c.marketRank = info->MarketRank;
    c.searchTerm = info->SearchTerm;
    c.theCheat = info->TheCheat;

    // A keyword of blanks only passes the raw size check but normalises to nothing, so it is
    // refused here.
    if (c.keyword.empty()) {
        return {std::nullopt, "empty keyword"};
    }
    // The earlier check bounds the raw input; this one bounds what is stored, after blanks and
    // repeats are gone.
    if (c.keyword.size() > kMaxKeywordBytes) {
        return {std::nullopt, "keyword too long"};
    }
    const bool valid =
        IsDigits(c.category1Id, 9) && IsDigits(c.category2Id, 9) && IsDigits(c.priceFrom, 12) &&
        IsDigits(c.priceTo, 12) && OneOf(c.assignedOnly, {"", "0", "1"}) &&
        OneOf(c.priceStated, {"", "0", "1"}) && OneOf(c.dealingKind, {"", "1", "2", "3"}) &&
        OneOf(c.sellerKind, {"", "1", "2", "3"}) && OneOf(c.itemKind, {"", "1", "2", "3"}) &&
        OneOf(c.safeDealingKind, {"", "0", "1", "3"}) && OneOf(c.loginKind, {"", "0", "1", "3"}) &&
        OneOf(c.marketRank, {"", "0", "1", "2", "3"}) && IsDigits(c.searchTerm, 4) &&
        OneOf(c.theCheat, {"", "0", "1"});
    if (!valid) {
        return {std::nullopt, "a condition value is out of range"};
    }
    return {std::move(c), {}};
}

} // namespace pelorind::watch
