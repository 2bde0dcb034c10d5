/*
 * Turns code page 949 text into FoldedText units and looks for one unit sequence inside another.
 */
#include "server/watch/FoldedText.h"

#include <algorithm>

namespace pelorind::watch {

FoldedText FoldText(std::string_view text) {
    FoldedText out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A lead byte with no byte after it stays a unit of its own; "Ab" folds to 'a','b'.
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < text.size()) {
            out.push_back(
                static_cast<std::uint16_t>((byte << 8) | static_cast<unsigned char>(text[i + 1])));
            ++i;
        } else if (byte >= 'A' && byte <= 'Z') {
            out.push_back(static_cast<std::uint16_t>(byte - 'A' + 'a'));
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

bool Contains(const FoldedText& haystack, const FoldedText& needle) {
    // An empty needle matches any non-empty haystack, because std::search then returns begin.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

} // namespace pelorind::watch
