/*
 * Checks and normalises search keywords typed in code page 949, and keeps a keyword history with
 * the most recent first, stored as CRLF-ended lines. CheckKeyword trims the text and refuses it
 * when empty or when it has a character in U+3131..U+318E, found by converting to UTF-8 and
 * counting UTF-16 units. Lookups and the two special keywords then pass straight through, and
 * reserved phrases are refused. Other text is normalised and its UTF-16 length checked against
 * kKeywordMinChars and kKeywordMaxChars.
 */
#include "core/search/Keyword.h"

#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/net/Protocol.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pelorin::search {

namespace {

// Calls fn(codeUnitIndex, codePoint) for each character of a UTF-8 text,
// counting UTF-16 code units.
template <typename Fn> void ForEachUtf16(std::string_view utf8, Fn fn) {
    std::size_t unit = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t len = 1;
        char32_t cp = c;
        if (c >= 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC0) {
            len = 2;
            cp = c & 0x1F;
        }
        // The i + k bound stops a cut-off sequence at the end of the text, and i += len then
        // passes the end, which ends the loop.
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (fn(unit, cp))
            return;
        unit += cp >= 0x10000 ? 2 : 1;
        i += len;
    }
}

constexpr std::string_view kMsgEnterKeyword = "검색어를 입력하세요.";
constexpr std::string_view kMsgBadChar = "검색어에 올바르지 않은 문자가 있습니다.";
constexpr std::string_view kMsgReserved = "사용하실 수 없는 검색어입니다.";
constexpr std::string_view kMsgTooShort = "검색어는 두글자 이상이어야 합니다.";
constexpr std::string_view kMsgTooLong = "검색어는 20자 이하여야 합니다.";

// Keeps the trimmed keyword as typed, not normalised, and asks for focus on the keyword box.
KeywordCheck Refuse(KeywordProblem problem, std::string_view message, std::string keyword) {
    KeywordCheck c;
    c.result = KeywordResult::Refused;
    c.problem = problem;
    c.message = K(message);
    c.keyword = std::move(keyword);
    c.focusKeyword = true;
    return c;
}

} // namespace

const std::string& DonationKeyword() {
    static const std::string s = K("기부물품");
    return s;
}

const std::string& CheatKeyword() {
    static const std::string s = K("더치트");
    return s;
}

std::string NormaliseKeyword(std::string_view keyword) {
    std::string text(keyword);
    // Each pass removes one space of a double space, so runs of any length shrink to one; tabs are
    // left alone.
    for (std::size_t pos; (pos = text.find("  ")) != std::string::npos;)
        text.erase(pos, 1);
    std::vector<std::string> words;
    net::SplitFields(text, ' ', words);
    std::vector<std::string> kept;
    // A word that exactly repeats an earlier one is dropped, keeping the first; the comparison is
    // case-sensitive.
    for (auto& w : words)
        if (std::find(kept.begin(), kept.end(), w) == kept.end())
            kept.push_back(std::move(w));
    std::string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            joined.push_back(' ');
        joined += kept[i];
    }
    return std::string(Trim(joined));
}

// Returns the 1-based UTF-16 position of the first character in the range, or 0 when there is
// none, so the result also serves as the test at the call site.
std::size_t FindBadKeywordChar(std::string_view keyword) {
    std::size_t found = 0;
    ForEachUtf16(Cp949ToUtf8(keyword), [&](std::size_t unit, char32_t cp) {
        if (cp >= 0x3131 && cp <= 0x318E) {
            found = unit + 1;
            return true;
        }
        return false;
    });
    return found;
}

// The order matters. The empty and bad-character checks apply even to lookups. The two special
// keywords skip the reserved and length checks and set searchKind 4 or 3. The length is measured
// on the normalised text, while a refusal reports the trimmed text.
KeywordCheck CheckKeyword(std::string_view keywordBoxText, bool cheatLookupType) {
    std::string keyword(Trim(keywordBoxText));
    if (keyword.empty())
        return Refuse(KeywordProblem::Empty, kMsgEnterKeyword, keyword);
    if (const std::size_t pos = FindBadKeywordChar(keyword)) {
        KeywordCheck c = Refuse(KeywordProblem::BadChar, kMsgBadChar, keyword);
        c.badCharPosition = pos;
        return c;
    }
    KeywordCheck c;
    if (cheatLookupType) {
        c.result = KeywordResult::CheatLookup;
        c.keyword = keyword;
        return c;
    }
    c.result = KeywordResult::Search;
    if (keyword == CheatKeyword() || keyword == DonationKeyword()) {
        c.searchKind = keyword == CheatKeyword() ? 4 : 3;
        c.forceTheCheat = true;
        c.keyword = keyword;
        return c;
    }
    if (keyword == K("새 검색") || keyword == K("새검색"))
        return Refuse(KeywordProblem::Reserved, kMsgReserved, keyword);
    std::string normalised = NormaliseKeyword(keyword);
    const std::size_t chars = Cp949Utf16Length(normalised);
    if (chars < kKeywordMinChars)
        return Refuse(KeywordProblem::TooShort, kMsgTooShort, keyword);
    if (chars > kKeywordMaxChars)
        return Refuse(KeywordProblem::TooLong, kMsgTooLong, keyword);
    c.keyword = std::move(normalised);
    return c;
}

// Duplicates are found by comparing comboText, not keyword, with each entry after Cp949Lower. The
// trimmed keyword goes to the front and the oldest entry is dropped past kMax. The returned
// reference is to the front entry.
const std::string& KeywordHistory::Add(std::string_view comboText, std::string_view keyword) {
    const std::string lowered = Cp949Lower(comboText);
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const std::string& e) { return Cp949Lower(e) == lowered; });
    if (same != entries_.end())
        entries_.erase(same);
    entries_.insert(entries_.begin(), std::string(Trim(keyword)));
    if (entries_.size() > kMax)
        entries_.pop_back();
    return entries_.front();
}

// A missing file leaves an empty history and returns true. Lines end at CR or LF, and empty lines
// are skipped, so CRLF gives one entry. Reading stops at kMax entries, and false comes only from a
// stream that went bad.
bool KeywordHistory::Load(const std::string& path) {
    entries_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::size_t start = 0;
    while (start < text.size() && entries_.size() < kMax) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            entries_.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return !in.bad();
}

bool KeywordHistory::Save(const std::string& path) const {
    // The entries are written to a side file that is closed at the end of the inner block, then
    // renamed over path, so the existing file is replaced only after a complete write; after a
    // failure the side file can remain.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const auto& e : entries_)
            out << e << "\r\n";
        out.flush();
        if (!out)
            return false;
    }
    // Replaces an existing file on Windows too (std::rename does not there).
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

} // namespace pelorin::search
