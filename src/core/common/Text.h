#pragma once

// Small byte-text helpers shared by the client, the CLI and the server. Texts
// are code page 949 bytes; no byte at or below 0x20 is part of a character,
// so trimming byte by byte never cuts one.

#include <string_view>

namespace pelorin {

// Blanks and control characters: every byte up to 0x20.
constexpr bool IsBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The text without the leading and trailing bytes for which strip is true.
template <typename Strip> constexpr std::string_view TrimWhere(std::string_view text, Strip strip) {
    while (!text.empty() && strip(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && strip(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text without leading and trailing blanks and control characters.
constexpr std::string_view Trim(std::string_view text) {
    return TrimWhere(text, IsBlankByte);
}

} // namespace pelorin
