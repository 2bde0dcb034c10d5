#pragma once

// Search conditions: the eight detail conditions as data, the record made
// from the search controls, and the two summary lines of a record.
//
//   SearchControls c;                       // what the controls hold
//   c.detailIndex = LoadDetailConditions(); // item indexes, from the settings
//   TplSearchInfo info = CollectSearchInfo(c, kind);  // also saves the indexes
//   SearchConditionsView v = ShowSearchConditions(info, loggedIn);
//   // v.summary is the tab's hint; v.detailIndex etc. go back into the controls
//
// Item captions are UTF-8 (they are only shown); values and every text of a
// record are code page 949.

#include "core/common/TplSearchInfo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::search {

inline constexpr std::size_t kDetailConditionCount = 8;

struct DetailCondition {
    std::string_view combo;                 // rcbDK ...
    std::string_view caption;               // caption button text (UTF-8)
    std::array<std::string_view, 4> items;  // UTF-8; unused slots empty
    std::array<std::string_view, 4> values; // sent values
    int itemCount;
    int defaultIndex;
    std::string_view settingName;
    std::string TplSearchInfo::*field;
};

// In settings order: DealingKind, SellerKind, ItemKind, LoginKind,
// SafeDealingKind, MarketRank, SearchTerm, TheCheat.
extern const std::array<DetailCondition, kDetailConditionCount> kDetailConditions;

enum DetailIndex : std::size_t {
    DC_DEALING,
    DC_SELLER,
    DC_ITEM,
    DC_LOGIN,
    DC_SAFE,
    DC_RANK,
    DC_TERM,
    DC_CHEAT
};

using DetailIndexes = std::array<int, kDetailConditionCount>;

DetailIndexes DefaultDetailIndexes();
// Read from the settings; a stored index outside the items gives the default.
DetailIndexes LoadDetailConditions();
void SaveDetailConditions(const DetailIndexes& indexes);

// Everything the search bar and the detail panel hold.
struct SearchControls {
    std::string memberId = "0";
    bool assignedMarket = false;
    std::string category1Id, category1Name;     // value and text of rcbC1
    std::string category2Id, category2Name;     // value and text of rcbC2
    std::string priceFrom = "0", priceTo = "0"; // as shown, may hold ","
    bool priceStated = false;
    std::string keyword;
    DetailIndexes detailIndex = DefaultDetailIndexes();
};

// CollectSearchInfo without the settings write.
TplSearchInfo MakeSearchInfo(const SearchControls& controls, int searchKind);
// Makes the record and saves the detail indexes (SaveDetailConditions).
TplSearchInfo CollectSearchInfo(const SearchControls& controls, int searchKind);

// What ShowSearchConditions puts into the controls and labels. A record
// that cannot be shown (price or a condition not a number) stops at that
// step: complete is false and the later parts keep their defaults.
struct SearchConditionsView {
    std::string keywordLabel; // rlbKD: Keyword with "&" doubled
    bool assignedMarket = false;
    std::string category1Id, category2Id;
    bool pricesShown = false;
    std::int64_t priceFrom = 0, priceTo = 0;
    bool priceStated = false;
    std::string keyword;
    bool detailShown = false;
    // Combo indexes in kDetailConditions order; rcbCT is left as it is (-1).
    DetailIndexes detailIndex{};
    std::string basicLine;  // rlbSearchInfo, "&" doubled
    std::string detailLine; // rlbDetailSearch
    std::string summary;    // "기본 조건 : ..." CR LF "상세 조건 : ..."
    bool complete = false;
};

SearchConditionsView ShowSearchConditions(const TplSearchInfo& info, bool loggedIn);

// "#,##0"
std::string FormatThousands(std::int64_t value);
std::string DoubleAmpersands(std::string_view text);

} // namespace pelorin::search
