#include "server/watch/WatchConditions.h"

#include "server/core/Limits.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

namespace pelorind::watch {
namespace {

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
        while (pos < keyword.size() && static_cast<unsigned char>(keyword[pos]) <= ' ') {
            ++pos;
        }
        std::size_t end = pos;
        while (end < keyword.size() && static_cast<unsigned char>(keyword[end]) > ' ') {
            ++end;
        }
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
    if (fields.size() != kSearchRecordFields) {
        return {std::nullopt, "search record must have 22 fields"};
    }
    WatchConditions c;
    c.memberKey = fields[1];
    c.assignedOnly = fields[2];
    c.category1Id = fields[6];
    c.category2Id = fields[7];
    c.priceFrom = fields[8];
    c.priceTo = fields[9];
    c.priceStated = fields[10];
    if (fields[11].size() > limits::kMaxKeywordFieldBytes) {
        return {std::nullopt, "keyword too long"}; // before any work on it
    }
    c.keyword = NormaliseKeyword(fields[11]);
    c.dealingKind = fields[12];
    c.sellerKind = fields[13];
    c.itemKind = fields[14];
    c.safeDealingKind = fields[15];
    c.loginKind = fields[16];
    c.marketRank = fields[17];
    c.searchTerm = fields[18];
    c.theCheat = fields[19];

    if (c.keyword.empty()) {
        return {std::nullopt, "empty keyword"};
    }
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
