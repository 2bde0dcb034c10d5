/*
 * Turns code page 949 text into numeric character keys, used to file kept keyword replies and to
 * find them again from an arriving subject. WordsKey and SubjectKeys both cut text through the
 * same Units helper, so a word's key is built exactly as a subject's keys are. Each character
 * becomes one 16-bit unit, and a 32-bit key holds either a single unit or a pair of neighbouring
 * units.
 */
#include "server/cache/CharKeys.h"

#include "core/common/Cp949.h"

#include <algorithm>

namespace pelorind::cache {
namespace {

// One character as a number: a double-byte character's two bytes, or the
// single byte with ASCII letters lower-cased.
std::vector<std::uint16_t> Units(std::string_view text, bool& clean) {
    std::vector<std::uint16_t> units;
    units.reserve(text.size());
    clean = true;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = pelorin::Cp949CharLength(text, pos);
        const auto first = static_cast<unsigned char>(text[pos]);
        if (len == 2) {
            units.push_back(static_cast<std::uint16_t>((first << 8) |
                                                       static_cast<unsigned char>(text[pos + 1])));
        } else {
            // Any single byte at or above 0x80 marks the text unclean; only WordsKey acts on that
            // flag.
            clean = clean && first < 0x80;
            units.push_back(first >= 'A' && first <= 'Z' ? first - 'A' + 'a' : first);
        }
        pos += len;
    }
    return units;
}

std::uint32_t Pair(std::uint16_t a, std::uint16_t b) {
    return (std::uint32_t{a} << 16) | b;
}

} // namespace

std::optional<std::uint32_t> WordsKey(const std::vector<std::string>& wordsCp949) {
    std::vector<std::uint16_t> longest;
    for (const std::string& word : wordsCp949) {
        bool clean = true;
        auto units = Units(word, clean);
        if (!clean) {
            return std::nullopt;
        }
        // Strict greater-than keeps the first of equally long words; e.g. {"ab", "xyz"} is filed
        // under Pair('x','y') = 0x00780079.
        if (units.size() > longest.size()) {
            longest = std::move(units);
        }
    }
    if (longest.empty()) {
        return std::nullopt;
    }
    return longest.size() == 1 ? std::uint32_t{longest[0]} : Pair(longest[0], longest[1]);
}

std::vector<std::uint32_t> SubjectKeys(std::string_view subjectCp949) {
    bool clean = true;
    const auto units = Units(subjectCp949, clean);
    std::vector<std::uint32_t> keys;
    keys.reserve(units.size() * 2);
    // For example, "aba" yields a, (a,b), b, (b,a), a; sorting and unique then leave four keys.
    for (std::size_t i = 0; i < units.size(); ++i) {
        keys.push_back(units[i]);
        if (i + 1 < units.size()) {
            keys.push_back(Pair(units[i], units[i + 1]));
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

} // namespace pelorind::cache
