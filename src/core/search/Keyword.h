#pragma once

// The keyword of a search: normalising, checking, and the keyword history.
//
//   KeywordCheck c = CheckKeyword(text, /*cheatLookupType=*/false);
//   if (c.result == KeywordResult::Search) start a search with c.keyword,
//       c.searchKind, and TheCheat forced to "1" when c.forceTheCheat;
//   else show c.message (select c.badCharPosition when it is not 0).
//
// Texts are code page 949; positions and lengths count UTF-16 characters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::search {

// Runs of blanks become one, repeated words (case-sensitive) are dropped
// keeping the first, the rest is joined by single blanks and trimmed.
std::string NormaliseKeyword(std::string_view keyword);

// 1-based UTF-16 position of the first lone Hangul jamo (U+3131..U+318E),
// 0 when there is none.
std::size_t FindBadKeywordChar(std::string_view keyword);

inline constexpr std::size_t kKeywordMinChars = 2;
inline constexpr std::size_t kKeywordMaxChars = 20;

enum class KeywordResult {
    Search,      // go on with the search
    CheatLookup, // the search type is "더치트": open the lookup for keyword
    Refused,     // show message and stop
};

enum class KeywordProblem { None, Empty, BadChar, Reserved, TooShort, TooLong };

struct KeywordCheck {
    KeywordResult result = KeywordResult::Refused;
    KeywordProblem problem = KeywordProblem::None;
    std::string keyword;             // trimmed, and normalised for a normal search
    std::string message;             // shown when refused (cp949)
    std::size_t badCharPosition = 0; // BadChar: the character to select
    bool focusKeyword = false;       // give the keyword box the focus
    int searchKind = 0;              // 0 normal, 3 donation items, 4 The Cheat
    bool forceTheCheat = false;      // set the fraud-report condition to "포함"
};

// The keyword checks of the search button, in their order.
KeywordCheck CheckKeyword(std::string_view keywordBoxText, bool cheatLookupType);

// The fixed keywords of the two special searches (cp949).
const std::string& DonationKeyword(); // "기부물품"
const std::string& CheatKeyword();    // "더치트"

// Keyword history: most recent first, at most 30 entries, kept in
// "Keyword.lst" (code page 949, CR LF).
class KeywordHistory {
public:
    static constexpr std::size_t kMax = 30; // KEYWORD_HISTORY_MAX

    const std::vector<std::string>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

    // Removes an entry equal to comboText (ASCII case ignored), puts the
    // trimmed keyword on top and drops the oldest beyond kMax. Returns the
    // new top entry, the text the combo then shows.
    const std::string& Add(std::string_view comboText, std::string_view keyword);

    // Missing file: empty history, true. Empty lines are skipped.
    bool Load(const std::string& path);
    // Written to a temporary file first, then renamed over the old one.
    bool Save(const std::string& path) const;

private:
    std::vector<std::string> entries_;
};

inline constexpr std::string_view kKeywordFileName = "Keyword.lst";

} // namespace pelorin::search
