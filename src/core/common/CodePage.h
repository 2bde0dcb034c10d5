#pragma once

// Whole-text conversion between UTF-8 and code page 949 through the system's
// own converter (iconv here, the code page tables on Windows).

#include <string>
#include <string_view>

namespace pelorin {

// Appends the converted text to out. False, with out as it was, when any
// part of the text does not convert.
bool ConvertUtf8ToCp949(std::string_view in, std::string& out);
bool ConvertCp949ToUtf8(std::string_view in, std::string& out);

} // namespace pelorin
