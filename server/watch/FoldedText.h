#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pelorind::watch {

// Code page 949 text as one unit per character (a single byte, or lead and
// trail byte packed), ASCII letters lower-cased. Searching on units rather
// than bytes keeps a trail byte from ever matching an ASCII letter.
using FoldedText = std::vector<std::uint16_t>;

FoldedText FoldText(std::string_view cp949);
bool Contains(const FoldedText& haystack, const FoldedText& needle);

} // namespace pelorind::watch
