#pragma once

// Result rows as text lines for the terminal: every field of the row layout
// in layout order, converted to UTF-8.

#include "core/common/ResultTable.h"
#include "core/search/Categories.h"

#include <string>

namespace pelorin::cli {

// Field names joined by tabs.
std::string TsvHeader();
// One line without its newline; tabs and line breaks inside texts become blanks.
std::string FormatRowTsv(const ResultTable& table, ResultTable::Row row);
// One JSON object keyed by the field names; integers as numbers.
std::string FormatRowJson(const ResultTable& table, ResultTable::Row row);

// The category tree: each top-level category, then its children indented.
std::string FormatCategoryTree(const search::CategoryTable& table, bool json);

// A UTF-8 text as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);
// A UTF-8 text as one field of a tab-separated line: tabs and line breaks
// become blanks.
std::string TsvField(std::string_view utf8);

// A message of the program (code page 949, "\r" line breaks) for a terminal.
std::string TerminalText(std::string_view cp949);

} // namespace pelorin::cli
