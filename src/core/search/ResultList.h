#pragma once

// The logic of filling and sorting a result list, without the list:
//
//   ListFill f = ListRowsForFill(table, FillMode::AppendPage);
//   // show f.rows in that order with f.items[i] behind row f.rows[i];
//   // f.complete is false when a row's price stopped the walk there.
//
//   SortListRows(table, order, column, ascending);   // rlvNormal's columns
//
// A view that keeps only row indexes (a table model over 100,000 rows) asks
// ListRowsForFill(table, mode, false) and sorts with SortRowsByColumn, which
// gives the same order without a TplItemInfo per row.
//
// Column layout of rlvNormal: 0..3 icons, 4 MarketName, 5 Subject, 6 Price,
// 7 RegDate. Lists with other columns use RlvNormalCompare directly.

#include "core/common/ResultTable.h"
#include "core/common/TplItemInfo.h"

#include <string_view>
#include <vector>

namespace pelorin::search {

enum class FillMode { AppendPage, RefillAll, RefillFiltered };

struct ListFill {
    std::vector<ResultTable::Row> rows;
    std::vector<TplItemInfo> items; // one per entry of rows
    bool complete = true;
};

// The rows FillResultList shows, in its order: append page and refill
// filtered take the rows whose PageNo equals the table's Marker (refill
// filtered takes every row when the marker is 0).
// withItems false leaves items empty (rows still end at an unreadable price).
ListFill ListRowsForFill(const ResultTable& table, FillMode mode, bool withItems = true);

// rlvNormalCompare: sign of row A against row B before the direction is
// applied. priceColumn is the list's price column (6, or 7 on page 2);
// textA/textB are the sub-item texts of column, used for the text columns.
int RlvNormalCompare(const TplItemInfo& a, const TplItemInfo& b, int column, int priceColumn,
                     bool ascending, std::string_view textA, std::string_view textB);

inline constexpr int kNormalPriceColumn = 6;

// Text of an rlvNormal column (4 to 7); empty for the icon columns.
std::string_view NormalColumnText(const ResultTable& table, ResultTable::Row row, int column);

// Sorts a view's row order by an rlvNormal column; rows is a permutation of
// table rows; items[i] belongs to rows[i] and is reordered with it.
void SortListRows(const ResultTable& table, std::vector<ResultTable::Row>& rows,
                  std::vector<TplItemInfo>& items, int column, bool ascending);

// SortListRows' order for a view that keeps row indexes only.
void SortRowsByColumn(const ResultTable& table, std::vector<ResultTable::Row>& rows, int column,
                      bool ascending);

// The sort state of the lists: a click on the same column toggles the
// direction, on another column it sorts ascending.
struct ListSortState {
    int sortColumn = 0;
    bool ascending = true;
    void Click(int column) {
        ascending = column == sortColumn ? !ascending : true;
        sortColumn = column;
    }
};

} // namespace pelorin::search
