#pragma once

// TplItemInfo: the record behind one row of a result list (search results,
// market watch, interest items), made from a ResultTable row.
//
//   if (auto info = MakeItemInfo(table, row)) { ... } // nullopt: price not a number
//   int image = CheatImageIndex(*info);               // -1, 0, 1 or 2
//
// Texts are code page 949.

#include "core/common/ResultTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

struct TplItemInfo {
    int ID = 0;
    std::string LinkID;
    std::string MarketID;
    int PageNo = 0;
    std::int64_t Price = 0; // 0 for "본문 참조"
    std::string ItemURL;
    int MarketRank = 0;
    int IsDonationPage = 0;
    std::string LoginKind;
    std::string CheatNumber;
    int CheatCount = 0;
    int ItemKind = 0;
};

// "본문 참조", the price text of a listing that states no price (cp949).
const std::string& PriceInTextMarker();

// The list's price: the text trimmed; 0 for "본문 참조"; otherwise the whole
// number left after removing every "원" and ",". nullopt when it is none.
std::optional<std::int64_t> ParseListPrice(std::string_view priceText);

// Fraud-report count as a number; 0 when empty or not a number.
int ParseCheatCount(std::string_view text);

std::optional<TplItemInfo> MakeItemInfo(const ResultTable& table, ResultTable::Row row);

// Images of the list's image list.
enum ListImage : int {
    IMG_NONE = -1,
    IMG_CHEAT_FEW = 0,  // 1 to 3 reports
    IMG_CHEAT_MORE = 1, // 4 to 6
    IMG_CHEAT_MANY = 2, // 7 to 200
    IMG_LOGIN = 3,
    IMG_DONATION = 4,
    IMG_BEST_MARKET = 5,
};

// Reports shown for a row: the count when there is a number and the count is
// 1 to 200, else -1 (no icon, no hint).
int ShownCheatCount(const TplItemInfo& info);
int CheatImageIndex(const TplItemInfo& info);
// Image of the icon columns 0 to 3; IMG_NONE for any other column.
int ColumnImageIndex(const TplItemInfo& info, int column);
// The same straight from a table row, without making the record.
int ColumnImageIndex(const ResultTable& table, ResultTable::Row row, int column);

} // namespace pelorin
