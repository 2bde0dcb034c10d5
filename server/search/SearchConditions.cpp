#include "server/search/SearchConditions.h"

#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/common/TplSearchInfo.h"
#include "server/core/Handler.h"
#include "server/core/Limits.h"
#include "server/search/Keywords.h"
#include "server/store/Database.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace pelorind {
namespace {

[[noreturn]] void Refuse(const char* utf8) {
    throw RequestError(pelorin::K(utf8));
}

std::int64_t ParseNumber(const std::string& text, std::int64_t max, const char* what) {
    if (text.empty()) {
        return 0;
    }
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 0 || value > max) {
        Refuse(what);
    }
    return value;
}

int ParseChoice(const std::string& text, std::initializer_list<int> allowed, int empty,
                const char* what) {
    if (text.empty()) {
        return empty;
    }
    const auto value = static_cast<int>(ParseNumber(text, 1000, what));
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
        Refuse(what);
    }
    return value;
}

} // namespace

SearchConditions ParseSearchConditions(const std::vector<std::string>& fields, std::size_t offset) {
    const char* bad = "검색 조건이 올바르지 않습니다.";
    const auto info = pelorin::ParseSearchInfo(fields, offset);
    if (!info) {
        Refuse(bad);
    }
    SearchConditions c;
    c.searchKind = ParseChoice(info->SearchKind, {0, 1, 3, 4}, 0, bad);
    c.memberKey = info->MemberKey;
    c.assignedOnly = info->AssignedOnly == "1";
    c.category1 = static_cast<int>(ParseNumber(info->Category1ID, 1000000000, bad));
    c.category2 = static_cast<int>(ParseNumber(info->Category2ID, 1000000000, bad));
    c.priceFrom = ParseNumber(info->PriceFrom, 999999999999LL, "가격 조건이 올바르지 않습니다.");
    c.priceTo = ParseNumber(info->PriceTo, 999999999999LL, "가격 조건이 올바르지 않습니다.");
    c.priceStated = info->PriceStated == "1";
    // Sizes first: the keyword is split and counted only once it is known to
    // be small; a NUL is no character of a keyword.
    if (info->Keyword.size() > limits::kMaxKeywordFieldBytes) {
        Refuse("검색어는 20자 이하여야 합니다.");
    }
    if (info->Keyword.find('\0') != std::string::npos) {
        Refuse(bad);
    }
    c.keyword = pelorin::Trim(info->Keyword);
    c.dealingKind = ParseChoice(info->DealingKind, {1, 2, 3}, 3, bad);
    c.sellerKind = ParseChoice(info->SellerKind, {1, 2, 3}, 3, bad);
    c.itemKind = ParseChoice(info->ItemKind, {1, 2, 3}, 3, bad);
    c.safeDealing = ParseChoice(info->SafeDealingKind, {0, 1, 3}, 3, bad);
    c.loginKind = ParseChoice(info->LoginKind, {0, 1, 3}, 3, bad);
    c.marketRank = ParseChoice(info->MarketRank, {0, 1, 2, 3}, 0, bad);
    c.searchTermDays = static_cast<int>(ParseNumber(info->SearchTerm, 3650, bad));
    c.includeCheat = info->TheCheat != "0";

    if (c.searchKind == 3 || c.keyword == pelorin::K("기부물품")) {
        c.mode = SearchConditions::Mode::Donation;
    } else if (c.searchKind == 4 || c.keyword == pelorin::K("더치트")) {
        c.mode = SearchConditions::Mode::Cheat;
    } else {
        c.words = SplitKeywordWords(c.keyword);
        std::string normalised;
        for (const auto& w : c.words) {
            normalised += (normalised.empty() ? "" : " ") + w;
        }
        const std::size_t length = pelorin::Cp949Utf16Length(normalised);
        if (length < limits::kMinKeywordLength) {
            Refuse("검색어는 두글자 이상이어야 합니다.");
        }
        if (length > limits::kMaxKeywordLength) {
            Refuse("검색어는 20자 이하여야 합니다.");
        }
        // What is logged and published is the checked, normalised keyword.
        c.keyword = std::move(normalised);
    }
    return c;
}

void ResolveCategories(Database& db, SearchConditions& c) {
    c.category1Filter = 0;
    c.category2Filter = 0;
    if (c.category1 == 0) {
        return;
    }
    Statement& s = db.Cached("SELECT parent_id, is_all FROM categories WHERE category_id = ?");
    s.Bind(1, c.category1);
    if (!s.Step() || s.Int(0) != 0) {
        Refuse("카테고리가 올바르지 않습니다.");
    }
    const bool allTop = s.Int(1) != 0;
    s.Reset();
    if (allTop) {
        return;
    }
    c.category1Filter = c.category1;
    if (c.category2 == 0) {
        return;
    }
    s.Bind(1, c.category2);
    if (!s.Step() || s.Int(0) != c.category1) {
        Refuse("카테고리가 올바르지 않습니다.");
    }
    if (s.Int(1) == 0) {
        c.category2Filter = c.category2;
    }
    s.Reset();
}

bool ListingMatches(const SearchConditions& c, const Listing& l, std::int64_t now) {
    switch (c.mode) {
    case SearchConditions::Mode::Donation:
        if (l.isDonation == 0) {
            return false;
        }
        break;
    case SearchConditions::Mode::Cheat:
        if (l.cheatCount <= 0) {
            return false;
        }
        break;
    case SearchConditions::Mode::Keyword:
        if (!SubjectContainsAll(l.subject, c.words)) {
            return false;
        }
        break;
    }
    const bool ok =
        (c.category1Filter == 0 || l.category1 == c.category1Filter) &&
        (c.category2Filter == 0 || l.category2 == c.category2Filter) &&
        (!c.priceStated || l.priceValue > 0) && (c.priceFrom == 0 || l.priceValue >= c.priceFrom) &&
        (c.priceTo == 0 || l.priceValue <= c.priceTo) &&
        (c.dealingKind == 3 || (l.dealingKind & c.dealingKind) != 0) &&
        (c.sellerKind == 3 || l.sellerKind == c.sellerKind) &&
        (c.itemKind == 3 || l.itemKind == c.itemKind) &&
        (c.safeDealing == 3 || l.safeDealing == c.safeDealing) &&
        (c.loginKind == 3 || l.loginKind == c.loginKind) &&
        (c.marketRank == 0 || l.marketRank <= c.marketRank) &&
        (c.searchTermDays == 0 || l.regTime >= now - std::int64_t{c.searchTermDays} * 86400) &&
        (c.includeCheat || l.cheatCount == 0);
    return ok;
}

} // namespace pelorind
