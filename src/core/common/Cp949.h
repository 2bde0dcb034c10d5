#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelorin {

// Texts are code page 949 bytes everywhere except at the widget edge and in
// the terminal; these are the only conversions. Bytes that do not convert are
// replaced ('?' towards code page 949, U+FFFD towards UTF-8), never dropped
// silently and never an exception.
std::string Utf8ToCp949(std::string_view utf8);
std::string Cp949ToUtf8(std::string_view cp949);

// Shorthand for UTF-8 literals in source code that must become wire bytes.
inline std::string K(std::string_view utf8) { return Utf8ToCp949(utf8); }

// Length in bytes of the code page 949 character starting at text[pos]
// (2 for a lead byte 0x81..0xFE followed by a byte, else 1).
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
