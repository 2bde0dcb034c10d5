/*
 * Maps TplSearchInfo members to a fixed wire order through kSearchInfoFields, a table of member
 * pointers with 1-based wire positions. The same table drives both building the FIELD_SEP-joined
 * text and reading fields back into a record. Entries at position 0 are skipped both ways, so
 * those members never travel.
 */
#include "core/common/TplSearchInfo.h"

#include <algorithm>

namespace pelorin {

using I = TplSearchInfo;

// Entries follow record order. Every position from 1 to 22 must appear exactly once, or
// FormatSearchInfo reaches a null slot in its wire array.
const std::array<SearchInfoField, kSearchInfoFieldCount> kSearchInfoFields = {{
    {"SearchKind", &I::SearchKind, 1},
    {"MemberKey", &I::MemberKey, 2},
    {"Reserved2", &I::Reserved2, 0},
    {"AssignedOnly", &I::AssignedOnly, 3},
    {"Reserved4", &I::Reserved4, 4},
    {"Reserved5", &I::Reserved5, 5},
    {"Reserved6", &I::Reserved6, 6},
    {"Category1ID", &I::Category1ID, 7},
    {"Category1Name", &I::Category1Name, 0},
    {"Category2ID", &I::Category2ID, 8},
    {"Category2Name", &I::Category2Name, 0},
    {"PriceFrom", &I::PriceFrom, 9},
    {"PriceTo", &I::PriceTo, 10},
    {"PriceStated", &I::PriceStated, 11},
    {"Keyword", &I::Keyword, 12},
    {"DealingKind", &I::DealingKind, 13},
    {"SellerKind", &I::SellerKind, 14},
    {"ItemKind", &I::ItemKind, 15},
    {"SafeDealingKind", &I::SafeDealingKind, 16},
    {"LoginKind", &I::LoginKind, 17},
    {"MarketRank", &I::MarketRank, 18},
    {"SearchTerm", &I::SearchTerm, 19},
    {"TheCheat", &I::TheCheat, 20},
    {"Reserved23", &I::Reserved23, 21},
    {"Reserved24", &I::Reserved24, 0},
    {"Reserved25", &I::Reserved25, 22},
    {"WatchGroupID", &I::WatchGroupID, 0},
}};

// Pointers are first placed in wire order and then written out; for example, Keyword at position
// 12 lands in slot 11.
std::string FormatSearchInfo(const TplSearchInfo& info) {
    std::array<const std::string*, kSearchInfoWireFieldCount> wire{};
    for (const auto& f : kSearchInfoFields)
        if (f.wirePosition > 0)
            wire[static_cast<std::size_t>(f.wirePosition - 1)] = &(info.*f.member);
    std::string out;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (i > 0)
            out.push_back('\x01'); // FIELD_SEP
        // A separator byte inside a field would shift every field after it;
        // code page 949 text never holds one, so it can only be stray input.
        for (const char c : *wire[i])
            out.push_back(c == '\x01' || c == '\x02' || c == '\x04' ? ' ' : c);
    }
    return out;
}

std::optional<TplSearchInfo> ParseSearchInfo(const std::vector<std::string>& fields,
                                             std::size_t offset) {
    // The first test keeps the unsigned subtraction from wrapping when offset is past the end;
    // fields after the 22 are ignored.
    if (fields.size() < offset || fields.size() - offset < kSearchInfoWireFieldCount)
        return std::nullopt;
    TplSearchInfo info;
    for (const auto& f : kSearchInfoFields)
        if (f.wirePosition > 0)
            info.*f.member = fields[offset + static_cast<std::size_t>(f.wirePosition - 1)];
    return info;
}

} // namespace pelorin
