#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind::watch {

// The conditions of one saved search, as the client sends them in its
// 22-field search record and reads them back in the entry list. Texts are
// kept as sent (code page 949) so that the entry list echoes them exactly.
struct WatchConditions {
    std::string memberKey; // e-mail address of the member registering it
    std::string assignedOnly;
    std::string category1Id;
    std::string category2Id;
    std::string priceFrom;
    std::string priceTo;
    std::string priceStated;
    std::string keyword; // normalised: single blanks, no repeated word
    std::string dealingKind;
    std::string sellerKind;
    std::string itemKind;
    std::string safeDealingKind;
    std::string loginKind;
    std::string marketRank;
    std::string searchTerm;
    std::string theCheat;
};

inline constexpr std::size_t kMaxKeywordBytes = 100;

struct ParsedConditions {
    std::optional<WatchConditions> conditions;
    std::string error; // why not, when conditions is empty
};

// Reads the 22 wire fields; refuses a wrong field count, an empty keyword,
// and values outside the sets the client offers, so that nothing unusable
// is ever stored.
ParsedConditions ParseSearchRecord(const std::vector<std::string>& fields);

// Blank runs collapsed, repeated words dropped (first kept), trimmed.
std::string NormaliseKeyword(std::string_view keyword);
std::vector<std::string> KeywordWords(std::string_view keyword);

} // namespace pelorind::watch
