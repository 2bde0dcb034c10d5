#pragma once

#include "server/store/Listing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelorind {

class Database;

// The 22 fields of a search request (SN00, and a watch registration FL02),
// checked and turned into numbers. Kind fields keep the wire values: 3 means
// all for dealing, seller, item, safe dealing and login.
struct SearchConditions {
    enum class Mode { Keyword, Donation, Cheat };

    int searchKind = 0;
    std::string memberKey; // member id for a search, e-mail for a registration
    bool assignedOnly = false;
    int category1 = 0; // 0 when none was sent
    int category2 = 0;
    std::int64_t priceFrom = 0; // 0: no bound
    std::int64_t priceTo = 0;
    bool priceStated = false;
    std::string keyword; // code page 949; normalised (words joined by one blank) in Keyword mode
    int dealingKind = 3;
    int sellerKind = 3;
    int itemKind = 3;
    int safeDealing = 3;
    int loginKind = 3;
    int marketRank = 0;     // 0 all, else markets of grade <= this
    int searchTermDays = 0; // 0: no age limit
    bool includeCheat = true;

    Mode mode = Mode::Keyword;
    std::vector<std::string> words; // keyword words, code page 949 (Keyword mode)

    // Filled by ResolveCategories: the category columns to compare, 0 = none.
    int category1Filter = 0;
    int category2Filter = 0;
};

// Parses the 22 fields starting at fields[offset]. Throws RequestError with
// a text for the client when a field is missing or out of range.
SearchConditions ParseSearchConditions(const std::vector<std::string>& fields,
                                       std::size_t offset = 0);

// Decides the category filter from the stored tree: an "all" category (the
// first top-level one, or a top-level category's "전체" child) filters
// nothing at its level. Unknown ids are refused.
void ResolveCategories(Database& db, SearchConditions& conditions);

// Whether a listing satisfies every condition except the member's market
// lists, at time now (Unix seconds). Used for arriving listings.
bool ListingMatches(const SearchConditions& conditions, const Listing& listing, std::int64_t now);

} // namespace pelorind
