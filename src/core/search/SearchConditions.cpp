/*
 * Builds the search record from the search controls and turns a record back into control states
 * and two summary lines. The detail condition table ties each combo to its items, sent values,
 * default index, settings name and record field. Loading, saving, MakeSearchInfo and
 * ShowSearchConditions all walk that table by index. CollectSearchInfo makes the record and stores
 * the chosen indexes. ShowSearchConditions reads a record in order and stops at the first field it
 * cannot read, leaving complete false.
 */
#include "core/search/SearchConditions.h"

#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/common/Text.h"
#include "core/search/Keyword.h"

#include <charconv>

namespace pelorin::search {

using I = TplSearchInfo;

// Each entry's values line up with its items by index, and itemCount bounds the valid indexes; for
// example, index 1 of rcbLG sends "0". The first five entries send "3" for all, which
// ShowSearchConditions maps back with AllOrNumber.
const std::array<DetailCondition, kDetailConditionCount> kDetailConditions = {{
    {"rcbDK",
     "거래 구분",
     {"전체", "직거래", "택배"},
     {"3", "1", "2"},
     3,
     0,
     "DealingKind",
     &I::DealingKind},
    {"rcbSK",
     "판매자 구분",
     {"전체", "개인", "업체"},
     {"3", "1", "2"},
     3,
     0,
     "SellerKind",
     &I::SellerKind},
    {"rcbIK",
     "물품 상태",
     {"전체", "중고", "기타"},
     {"3", "1", "2"},
     3,
     0,
     "ItemKind",
     &I::ItemKind},
    {"rcbLG",
     "회원 로그인",
     {"전체", "불필요", "필요"},
     {"3", "0", "1"},
     3,
     0,
     "LoginKind",
     &I::LoginKind},
    {"rcbSD",
     "안전 거래",
     {"전체", "미지원", "지원"},
     {"3", "0", "1"},
     3,
     0,
     "SafeDealingKind",
     &I::SafeDealingKind},
    {"rcbMR",
     "장터 순위",
     {"전체", "상위 15%", "상위 30%", "상위 50%"},
     {"0", "1", "2", "3"},
     4,
     0,
     "MarketRank",
     &I::MarketRank},
    {"rcbST",
     "검색 기간",
     {"  3일내", "  7일내", "14일내", "30일내"},
     {"3", "7", "14", "30"},
     4,
     1,
     "SearchTerm",
     &I::SearchTerm},
    {"rcbCT", "더치트", {"제외", "포함"}, {"0", "1"}, 2, 1, "TheCheat", &I::TheCheat},
}};

DetailIndexes DefaultDetailIndexes() {
    DetailIndexes d{};
    for (std::size_t i = 0; i < kDetailConditionCount; ++i)
        d[i] = kDetailConditions[i].defaultIndex;
    return d;
}

DetailIndexes LoadDetailConditions() {
    DetailIndexes d{};
    for (std::size_t i = 0; i < kDetailConditionCount; ++i) {
        const DetailCondition& c = kDetailConditions[i];
        // A stored index outside 0..itemCount-1 falls back to the entry's default; for example, 5
        // for rcbCT, which has two items, gives 1.
        const int v = ReadSettingInteger(c.settingName, c.defaultIndex);
        d[i] = v >= 0 && v < c.itemCount ? v : c.defaultIndex;
    }
    return d;
}

void SaveDetailConditions(const DetailIndexes& indexes) {
    for (std::size_t i = 0; i < kDetailConditionCount; ++i)
        WriteSettingInteger(kDetailConditions[i].settingName, indexes[i]);
}

namespace {

std::string WithoutCommas(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ',')
            out.push_back(c);
    return out;
}

std::optional<std::int64_t> ToInteger(std::string_view s) {
    // A leading "+" is allowed; an empty string, a bare "+", trailing characters or a value beyond
    // 64 bits give nullopt.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::string CollapseBlanks(std::string s) {
    // Removes one blank of each pair until none is left, so "a   b" becomes "a b".
    for (std::size_t pos; (pos = s.find("  ")) != std::string::npos;)
        s.erase(pos, 1);
    return s;
}

// Index of a "3 means all" combo: 0 for "3", else the value plus offset.
std::optional<int> AllOrNumber(const std::string& field, int offset) {
    if (field == "3")
        return 0;
    const auto n = ToInteger(field);
    if (!n)
        return std::nullopt;
    // There is no range check; for LoginKind (offset 1), "0" gives index 1 and "1" gives index 2,
    // matching the item order in kDetailConditions.
    return static_cast<int>(*n) + offset;
}

std::string BasicLine(const TplSearchInfo& info, std::int64_t from, std::int64_t to) {
    std::string line;
    if (info.AssignedOnly == "1")
        line += K("장터 지정검색 | ");
    line += info.Category1Name + "/" + info.Category2Name + " | ";
    if (info.PriceStated == "1")
        line += K("가격명시 | ");
    // Example: an assigned search in A/B with stated prices from 1000 to 5000 gives "장터 지정검색 | A/B
    // | 가격명시 | 1,000원 ~ 5,000원".
    line += FormatThousands(from) + K("원 ~ ") + FormatThousands(to) + K("원");
    return DoubleAmpersands(std::string(Trim(line)));
}

std::string DetailLine(const TplSearchInfo& info, int marketRank) {
    const auto pick = [](const std::string& v, std::string_view all, std::string_view one,
                         std::string_view other, const char* oneValue = "1") {
        // An "all" value gives one blank, so skipped conditions leave only blanks, which
        // CollapseBlanks and Trim remove.
        if (v == all)
            return std::string(" ");
        return K(v == oneValue ? one : other);
    };
    std::string line;
    line +=
        info.DealingKind == "3" ? std::string(" ") : K(info.DealingKind == "1" ? "직거래" : "택배");
    line += pick(info.SellerKind, "3", " | 개인", " | 업체");
    line += pick(info.ItemKind, "3", " | 중고", " | 전시/반품/리퍼");
    line += pick(info.LoginKind, "3", " | 로그인 불필요", " | 로그인 필요", "0");
    line += pick(info.SafeDealingKind, "3", " | 안전거래 미지원", " | 안전거래 지원", "0");
    static constexpr std::array<std::string_view, 4> kRank = {" ", " | 상위 15%", " | 상위 30%",
                                                              " | 상위 50%"};
    if (marketRank >= 0 && marketRank <= 3)
        line += K(kRank[static_cast<std::size_t>(marketRank)]);
    if (!info.SearchTerm.empty())
        line += " | " + info.SearchTerm + K("일 이내");
    // Collapsing happens before the cheat part is added, so that part keeps its own spacing.
    line = CollapseBlanks(std::move(line));
    line += K(" | 더치트 ") + K(info.TheCheat == "0" ? " 제외" : " 포함");
    line = std::string(Trim(line));
    // When the dealing kind is all, the line starts with the next condition's "| ", which is cut
    // here; e.g. all conditions at "3", rank 0 and term "7" give a line starting "7일 이내 | 더치트".
    if (!line.empty() && line.front() == '|')
        line = std::string(Trim(std::string_view(line).substr(1)));
    return line;
}

} // namespace

TplSearchInfo MakeSearchInfo(const SearchControls& c, int searchKind) {
    TplSearchInfo info;
    info.SearchKind = std::to_string(searchKind);
    info.MemberKey = c.memberId;
    info.AssignedOnly = c.assignedMarket ? "1" : "0";
    info.Category1ID = c.category1Id;
    info.Category1Name = c.category1Name;
    info.Category2ID = c.category2Id;
    info.Category2Name = std::string(Trim(c.category2Name));
    info.PriceFrom = WithoutCommas(c.priceFrom);
    info.PriceTo = WithoutCommas(c.priceTo);
    info.PriceStated = c.priceStated ? "1" : "0";
    info.Keyword = std::string(Trim(c.keyword));
    for (std::size_t i = 0; i < kDetailConditionCount; ++i) {
        const DetailCondition& d = kDetailConditions[i];
        const int index = c.detailIndex[i];
        const bool valid = index >= 0 && index < d.itemCount;
        // An index outside the items sends the default item's value; the member pointer lets the
        // table alone decide which record field each combo fills.
        info.*d.field =
            std::string(d.values[static_cast<std::size_t>(valid ? index : d.defaultIndex)]);
    }
    info.Reserved23 = "0";
    info.Reserved25 = "0";
    return info;
}

TplSearchInfo CollectSearchInfo(const SearchControls& controls, int searchKind) {
    TplSearchInfo info = MakeSearchInfo(controls, searchKind);
    // The indexes are saved as the controls hold them, even when MakeSearchInfo sent a default in
    // place of one.
    SaveDetailConditions(controls.detailIndex);
    return info;
}

SearchConditionsView ShowSearchConditions(const TplSearchInfo& info, bool loggedIn) {
    SearchConditionsView v;
    // -1 marks combos left unset: every condition after a failed parse, and rcbCT in all cases,
    // since indexes below has no TheCheat entry.
    v.detailIndex.fill(-1);
    v.keywordLabel = DoubleAmpersands(info.Keyword);
    v.assignedMarket = loggedIn && info.AssignedOnly == "1";
    v.category1Id = info.Category1ID;
    v.category2Id = info.Category2ID;

    const auto from = ToInteger(info.PriceFrom);
    const auto to = ToInteger(info.PriceTo);
    // Unreadable prices stop here, and pricesShown, the keyword and every detail keep their
    // defaults.
    if (!from || !to)
        return v;
    v.pricesShown = true;
    v.priceFrom = *from;
    v.priceTo = *to;
    v.priceStated = info.PriceStated == "1";
    v.keyword = info.Keyword;

    // MarketRank's number is used as the index as it is, and any search term other than 3, 7 or 14
    // maps to the last item, so the term never stops the walk.
    const std::array<std::optional<int>, 7> indexes = {
        AllOrNumber(info.DealingKind, 0),
        AllOrNumber(info.SellerKind, 0),
        AllOrNumber(info.ItemKind, 0),
        AllOrNumber(info.LoginKind, 1),
        AllOrNumber(info.SafeDealingKind, 1),
        ToInteger(info.MarketRank)
            ? std::optional<int>(static_cast<int>(*ToInteger(info.MarketRank)))
            : std::nullopt,
        info.SearchTerm == "3"    ? 0
        : info.SearchTerm == "7"  ? 1
        : info.SearchTerm == "14" ? 2
                                  : 3,
    };
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (!indexes[i])
            return v;
        v.detailIndex[i] = *indexes[i];
    }
    v.detailShown = true;

    v.basicLine = BasicLine(info, *from, *to);
    // The rank index, not the record text, picks the rank wording; DetailLine adds nothing for an
    // index outside 0..3.
    v.detailLine = DetailLine(info, v.detailIndex[DC_RANK]);
    v.summary = K("기본 조건 : ") + v.basicLine + "\r\n" + K("상세 조건 : ") + v.detailLine;
    v.complete = true;
    return v;
}

std::string FormatThousands(std::int64_t value) {
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    // The sign is removed from the text rather than by negating the value, so the lowest int64
    // value also formats.
    if (negative)
        digits.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that starts a group of three counted from the right:
        // 1234567 gives 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

std::string DoubleAmpersands(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '&')
            out.push_back('&');
    }
    return out;
}

} // namespace pelorin::search
