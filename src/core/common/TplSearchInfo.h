#pragma once

// TplSearchInfo: the search-condition record shared by the search bar, the
// search jobs and the market watch. 27 text fields, copied by value.
//
//   TplSearchInfo info;              // every field empty
//   info.Keyword = K("노트북");
//   std::string wire = FormatSearchInfo(info);   // 22 fields, FIELD_SEP between
//
// kSearchInfoFields lists the fields in record order with their names and
// their position on the wire (0 = not sent), for code that walks them.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

struct TplSearchInfo {
    std::string SearchKind;   // "0" normal, "1" watch registration, "3" donation, "4" The Cheat
    std::string MemberKey;    // MemberID, or the e-mail for a watch registration
    std::string Reserved2;    // never set, not sent
    std::string AssignedOnly; // "1" only the member's assigned markets
    std::string Reserved4;    // always empty
    std::string Reserved5;    // always empty
    std::string Reserved6;    // always empty
    std::string Category1ID;
    std::string Category1Name; // not sent
    std::string Category2ID;
    std::string Category2Name; // not sent
    std::string PriceFrom;     // digits, "," removed, may be empty
    std::string PriceTo;
    std::string PriceStated; // "1" only listings with a price
    std::string Keyword;
    std::string DealingKind;
    std::string SellerKind;
    std::string ItemKind;
    std::string SafeDealingKind;
    std::string LoginKind;
    std::string MarketRank;
    std::string SearchTerm;
    std::string TheCheat;
    std::string Reserved23;   // always "0"
    std::string Reserved24;   // never set, not sent
    std::string Reserved25;   // always "0"
    std::string WatchGroupID; // watch entries only, not sent

    bool operator==(const TplSearchInfo&) const = default;
};

struct SearchInfoField {
    std::string_view name;
    std::string TplSearchInfo::*member;
    int wirePosition; // 1..22, 0 when the field is not sent
};

inline constexpr int kSearchInfoFieldCount = 27;
inline constexpr int kSearchInfoWireFieldCount = 22;

extern const std::array<SearchInfoField, kSearchInfoFieldCount> kSearchInfoFields;

// The wire form used by SN00 and FL02: the 22 sent fields in wire order,
// joined by FIELD_SEP, no leading or trailing separator. Separator bytes
// inside a field (0x01, 0x02, 0x04) are sent as blanks.
std::string FormatSearchInfo(const TplSearchInfo& info);

// The other way, for the receiving end: the 22 wire fields that start at
// fields[offset] into their members (those not sent stay empty); nullopt
// when fewer follow. Values are taken as they are, unchecked.
std::optional<TplSearchInfo> ParseSearchInfo(const std::vector<std::string>& fields,
                                             std::size_t offset = 0);

} // namespace pelorin
