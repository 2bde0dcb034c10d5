/*
 * Turns one ResultTable row into a TplItemInfo record and picks the icons its list row shows. The
 * price text goes through ParseListPrice, which drops every "원" and "," and then needs a whole
 * number; a row whose price is not a number yields no record. Each icon helper has two forms, one
 * over a built record and one reading the row directly. Both forms use the same ShownCount rule,
 * so they agree.
 */
#include "core/common/TplItemInfo.h"

#include "core/common/Cp949.h"
#include "core/common/Text.h"

#include <charconv>

namespace pelorin {

namespace {

// One leading '+' is dropped, and then the whole rest must parse. Empty text, trailing characters
// or overflow give nullopt: "+120" gives 120, "12a" and "+" give nullopt.
template <typename T> std::optional<T> ParseWhole(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace

// Built once, on the first call, and the same string is returned every time after.
const std::string& PriceInTextMarker() {
    static const std::string marker = K("본문 참조");
    return marker;
}

std::optional<std::int64_t> ParseListPrice(std::string_view priceText) {
    const std::string_view text = Trim(priceText);
    if (text == PriceInTextMarker())
        return 0;
    static const std::string won = K("원");
    std::string digits;
    digits.reserve(text.size());
    // The text is walked one CP949 character at a time, so "원" is only matched at a character
    // boundary. The len == 1 test keeps the trail byte of a double-byte character from counting as
    // a comma. Example: "1,200원" leaves "1200", which parses to 1200.
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, won.size(), won) == 0) {
            i += won.size();
            continue;
        }
        const std::size_t len = Cp949CharLength(text, i);
        if (len == 1 && text[i] == ',') {
            ++i;
            continue;
        }
        // Any other character is kept, so a stray letter makes the final parse fail and the price
        // nullopt.
        digits.append(text.substr(i, len));
        i += len;
    }
    return ParseWhole<std::int64_t>(digits);
}

// Empty, non-numeric or overflowing text reads as 0; a leading '+' is allowed.
int ParseCheatCount(std::string_view text) {
    return ParseWhole<int>(Trim(text)).value_or(0);
}

// Only the price can reject the row; every other field is copied as the table gives it.
std::optional<TplItemInfo> MakeItemInfo(const ResultTable& t, ResultTable::Row row) {
    const auto price = ParseListPrice(t.Text(row, ResultField::Price));
    if (!price)
        return std::nullopt;
    TplItemInfo i;
    i.ID = t.ID(row);
    i.LinkID = t.Text(row, ResultField::LinkID);
    i.MarketID = t.Text(row, ResultField::MarketID);
    i.PageNo = t.PageNo(row);
    i.Price = *price;
    i.ItemURL = t.Text(row, ResultField::ItemURL);
    i.MarketRank = t.Integer(row, ResultField::MarketRank);
    i.IsDonationPage = t.Integer(row, ResultField::IsDonationPage);
    i.LoginKind = t.Text(row, ResultField::LoginKind);
    i.CheatNumber = t.Text(row, ResultField::CheatNumber);
    i.CheatCount = ParseCheatCount(t.Text(row, ResultField::CheatCount));
    i.ItemKind = t.Integer(row, ResultField::ItemKind);
    return i;
}

namespace {

// -1 means no icon: either no report number, or a count outside 1 to 200. ("12", 0) gives -1 and
// ("12", 5) gives 5.
int ShownCount(std::string_view number, int count) {
    return number.empty() || count < 1 || count > 200 ? -1 : count;
}

// Bands over the shown count: 2 gives FEW, 5 gives MORE, and 7 up to 200 gives MANY.
int CheatImageFor(std::string_view number, int count) {
    const int shown = ShownCount(number, count);
    if (shown < 0)
        return IMG_NONE;
    if (shown <= 3)
        return IMG_CHEAT_FEW;
    if (shown <= 6)
        return IMG_CHEAT_MORE;
    return IMG_CHEAT_MANY;
}

} // namespace

int ShownCheatCount(const TplItemInfo& info) {
    return ShownCount(info.CheatNumber, info.CheatCount);
}

int CheatImageIndex(const TplItemInfo& info) {
    return CheatImageFor(info.CheatNumber, info.CheatCount);
}

// Columns 1 to 3 show their icon only for the exact value "1" or 1; any other value shows none.
int ColumnImageIndex(const TplItemInfo& info, int column) {
    switch (column) {
    case 0:
        return CheatImageIndex(info);
    case 1:
        return info.LoginKind == "1" ? IMG_LOGIN : IMG_NONE;
    case 2:
        return info.IsDonationPage == 1 ? IMG_DONATION : IMG_NONE;
    case 3:
        return info.MarketRank == 1 ? IMG_BEST_MARKET : IMG_NONE;
    default:
        return IMG_NONE;
    }
}

// Makes the same choices as the record form but reads the row directly. The count goes through
// ParseCheatCount just as in MakeItemInfo, so both forms pick the same cheat icon.
int ColumnImageIndex(const ResultTable& t, ResultTable::Row row, int column) {
    switch (column) {
    case 0:
        return CheatImageFor(t.Text(row, ResultField::CheatNumber),
                             ParseCheatCount(t.Text(row, ResultField::CheatCount)));
    case 1:
        return t.Text(row, ResultField::LoginKind) == "1" ? IMG_LOGIN : IMG_NONE;
    case 2:
        return t.Integer(row, ResultField::IsDonationPage) == 1 ? IMG_DONATION : IMG_NONE;
    case 3:
        return t.Integer(row, ResultField::MarketRank) == 1 ? IMG_BEST_MARKET : IMG_NONE;
    default:
        return IMG_NONE;
    }
}

} // namespace pelorin
