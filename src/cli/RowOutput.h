#pragma once

// Result rows as text lines for the terminal: every field of the row layout
// in layout order, converted to UTF-8.

#include "core/common/ResultTable.h"
#include "core/search/Categories.h"
#include "core/search/ClusterFacts.h"

#include <string>
#include <vector>

namespace pelorin::cli {

// Field names joined by tabs.
std::string TsvHeader();
// One line without its newline; tabs and line breaks inside texts become blanks.
std::string FormatRowTsv(const ResultTable& table, ResultTable::Row row);
// One JSON object keyed by the field names, one type per key: identifiers
// (ID, MarketID, PageNo, LinkID) and counts are numbers (an identifier that is
// no whole number is null); Price is the price in won, null when the listing
// states none, and PriceText follows it with the text the list shows; the
// other texts are strings as stored.
// With the item's cluster when the server told it (FC00): Cluster, Markets,
// Reposts, FirstSeen (Unix seconds), PreviousPrice (null when none) and
// Seller (an object, null when the market does not tell the seller).
std::string FormatRowJson(const ResultTable& table, ResultTable::Row row,
                          const search::ListingCluster* cluster = nullptr);
// A listing's price history (pelorin-cli history --json): LinkID, the
// cluster fields above, Price (the latest) and History, oldest first, of
// Date (Korean time), Time (Unix seconds), Price and Change (from the point
// before, 0 on the first).
std::string FormatHistoryJson(std::int64_t linkId, const search::ListingCluster& cluster);
// FC00 for the rows' listings, on a connection of its own to server; empty
// when the server does not answer it (the rows then print as they always
// did).
search::ListingClusters FetchRowClusters(const std::string& server, const ResultTable& table,
                                         const std::vector<ResultTable::Row>& rows);
const search::ListingCluster* FindRowCluster(const search::ListingClusters& clusters,
                                             const ResultTable& table, ResultTable::Row row);
// An identifier text as a JSON number without leading zeros; "null" when it
// is not a whole number.
std::string JsonIdentifier(std::string_view text);
// The price in won as a JSON number; "null" for "본문 참조" or no number.
std::string JsonPrice(std::string_view priceText);

// The category tree: each top-level category, then its children indented.
std::string FormatCategoryTree(const search::CategoryTable& table, bool json);

// A UTF-8 text as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);
// A UTF-8 text as one field of a tab-separated line: tabs and line breaks
// become blanks.
std::string TsvField(std::string_view utf8);

// A message of the program (code page 949, "\r" line breaks) for a terminal.
std::string TerminalText(std::string_view cp949);
// A message of the program as one plain line for standard error: its lines
// joined by blanks, and the window's "[tID] code" suffix as "(error code)".
std::string FailureLine(std::string_view cp949);

} // namespace pelorin::cli
