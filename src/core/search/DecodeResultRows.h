#pragma once

// DecodeResultRows: one SN00 result page (rows joined by RECORD_SEP, 15
// fields joined by FIELD_SEP) appended to a result table, every row tagged
// with the table's Marker as PageNo.
//
//   table.Marker = pageCounter;
//   DecodeResult r = DecodeResultRows(table, body);
//   // rows [r.firstRow, r.firstRow + r.added) are new; r.error says why a
//   // row stopped the page (the rows before it stay).

#include "core/common/ResultTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::search {

inline constexpr std::size_t kResultRowFieldCount = 15;

struct DecodeResult {
    std::size_t added = 0;
    ResultTable::Row firstRow = 0;
    bool ok = true;         // every row of the page was stored
    std::size_t badRow = 0; // 0-based index of the row that stopped the page
    std::string error;      // why (ASCII)
};

// The fields of one row in wire order, viewed where they were received.
using ResultRowFields = std::array<std::string_view, kResultRowFieldCount>;

// One row from its fields (texts viewed, not copied); nullopt with a reason
// when an integer field is not a number. RegDate is cut to regDateBytes.
std::optional<ResultRowValues> ResultRowFromFields(const ResultRowFields& fields, int pageNo,
                                                   std::size_t regDateBytes, std::string& error);

// Parses one row into values (texts viewed in `row`); nullopt with a reason
// when a field is missing or an integer field is not a number.
std::optional<ResultRowValues> ParseResultRow(std::string_view row, int pageNo, std::string& error);

DecodeResult DecodeResultRows(ResultTable& table, std::string_view body);

} // namespace pelorin::search
