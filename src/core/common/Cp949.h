#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelorin {

// Texts are code page 949 bytes everywhere except at the widget edge and in
// the terminal; these are the only conversions. A character that does not
// convert is replaced ('?' towards code page 949, U+FFFD towards UTF-8): an
// unassigned pair by one replacement, a byte that starts no character by one
// replacement of its own, and the next byte is converted as usual. Never an
// exception, never a byte read past the text, never a neighbour dropped.
std::string Utf8ToCp949(std::string_view utf8);
std::string Cp949ToUtf8(std::string_view cp949);

// Shorthand for UTF-8 literals in source code that must become wire bytes.
inline std::string K(std::string_view utf8) {
    return Utf8ToCp949(utf8);
}

// Length in bytes of the code page 949 character starting at text[pos]: 2 for
// a lead byte 0x81..0xFE followed by a valid second byte (0x41..0x5A,
// 0x61..0x7A, 0x81..0xFE), else 1. A lead byte without a valid second byte
// is a character of its own (it converts to one replacement), so the byte
// after it is never swallowed.
std::size_t Cp949CharLength(std::string_view text, std::size_t pos);

// The longest prefix of at most maxBytes bytes that does not cut a
// two-byte character in half.
std::string_view Cp949Truncate(std::string_view text, std::size_t maxBytes);

// Number of UTF-16 code units the text has once decoded.
std::size_t Cp949Utf16Length(std::string_view cp949);

// ASCII-only upper/lower case; the second byte of a double-byte character is
// never touched.
std::string Cp949Upper(std::string_view text);
std::string Cp949Lower(std::string_view text);

} // namespace pelorin
