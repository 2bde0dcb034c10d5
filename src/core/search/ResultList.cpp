/*
 * Picks the rows a result list shows and sorts them by an rlvNormal column. ListRowsForFill
 * chooses the rows by fill mode, sorts them by registration date and cuts the walk at the first
 * row whose price or item record cannot be read. SortListRows reorders rows and their items
 * together with RlvNormalCompare. SortRowsByColumn builds the same kinds of keys once per row from
 * the table alone, for views without item records.
 */
#include "core/search/ResultList.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace pelorin::search {

ListFill ListRowsForFill(const ResultTable& table, FillMode mode, bool withItems) {
    ListFill f;
    switch (mode) {
    case FillMode::AppendPage:
        f.rows = table.RowsWithPageNo(table.Marker);
        table.SortRows(f.rows, ResultSort::RegDateThenLinkIdDesc);
        break;
    case FillMode::RefillAll:
        f.rows = table.AllRows();
        table.SortRows(f.rows, ResultSort::RegDateThenLinkIdDesc);
        break;
    case FillMode::RefillFiltered:
        // Unlike AppendPage, this mode takes every row when Marker is 0, and it breaks date ties
        // by Id rather than LinkId.
        f.rows = table.Marker != 0 ? table.RowsWithPageNo(table.Marker) : table.AllRows();
        table.SortRows(f.rows, ResultSort::RegDateThenIdDesc);
        break;
    }
    if (withItems)
        f.items.reserve(f.rows.size());
    // Rows after the first unreadable one are dropped, so with items each rows[i] keeps its
    // items[i] and both vectors end at the same length.
    for (std::size_t i = 0; i < f.rows.size(); ++i) {
        if (!withItems) {
            // Without items only the price is checked; a parse failure at row i keeps rows 0..i-1
            // and marks the fill incomplete.
            if (ParseListPrice(table.Text(f.rows[i], ResultField::Price)))
                continue;
            f.rows.resize(i);
            f.complete = false;
            break;
        }
        auto item = MakeItemInfo(table, f.rows[i]);
        if (!item) {
            f.rows.resize(i);
            f.complete = false;
            break;
        }
        f.items.push_back(std::move(*item));
    }
    return f;
}

namespace {

int Sign(long long v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

std::int64_t PriceKey(const TplItemInfo& i, bool ascending) {
    // A zero price takes the key that sorts last for the direction: the maximum when ascending,
    // and 0 when descending, where the caller negates the comparison.
    if (i.Price == 0)
        return ascending ? std::numeric_limits<std::int64_t>::max() : 0;
    return i.Price;
}

} // namespace

int RlvNormalCompare(const TplItemInfo& a, const TplItemInfo& b, int column, int priceColumn,
                     bool ascending, std::string_view textA, std::string_view textB) {
    if (column >= 0 && column <= 3)
        return Sign(ColumnImageIndex(a, column) - ColumnImageIndex(b, column));
    if (column == priceColumn) {
        const std::int64_t pa = PriceKey(a, ascending), pb = PriceKey(b, ascending);
        return pa < pb ? -1 : pa > pb ? 1 : 0;
    }
    return CompareTextNoCase(textA, textB);
}

std::string_view NormalColumnText(const ResultTable& t, ResultTable::Row row, int column) {
    switch (column) {
    case 4:
        return t.Text(row, ResultField::MarketName);
    case 5:
        return t.Text(row, ResultField::Subject);
    case 6:
        return t.Text(row, ResultField::Price);
    case 7:
        return t.Text(row, ResultField::RegDate);
    default:
        return {};
    }
}

void SortListRows(const ResultTable& table, std::vector<ResultTable::Row>& rows,
                  std::vector<TplItemInfo>& items, int column, bool ascending) {
    // items must hold at least as many entries as rows, since each index is used in both.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting an index permutation lets rows and items move together; stable_sort, with the
    // direction applied by negation, keeps equal rows in their previous order in both directions.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        int c = RlvNormalCompare(items[x], items[y], column, kNormalPriceColumn, ascending,
                                 NormalColumnText(table, rows[x], column),
                                 NormalColumnText(table, rows[y], column));
        if (!ascending)
            c = -c;
        return c < 0;
    });
    std::vector<ResultTable::Row> newRows(rows.size());
    std::vector<TplItemInfo> newItems(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRows[i] = rows[order[i]];
        newItems[i] = std::move(items[order[i]]);
    }
    rows = std::move(newRows);
    items = std::move(newItems);
}

void SortRowsByColumn(const ResultTable& table, std::vector<ResultTable::Row>& rows, int column,
                      bool ascending) {
    // One key per row, taken once; the comparison is RlvNormalCompare's.
    struct Key {
        std::int64_t number; // image index or price key
        std::string_view text;
        ResultTable::Row row;
    };
    const bool icon = column >= 0 && column <= 3;
    const bool price = column == kNormalPriceColumn;
    std::vector<Key> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultTable::Row r = rows[i];
        Key& k = keys[i];
        k.row = r;
        if (icon) {
            k.number = ColumnImageIndex(table, r, column);
        } else if (price) {
            TplItemInfo info;
            // An unreadable price counts as 0, so like a zero price it sorts last in either
            // direction.
            info.Price = ParseListPrice(table.Text(r, ResultField::Price)).value_or(0);
            k.number = PriceKey(info, ascending);
        } else {
            k.text = NormalColumnText(table, r, column);
        }
    }
    // Same three-way comparison and negation as SortListRows, applied to the precomputed keys.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        int c = icon || price ? (a.number < b.number   ? -1
                                 : a.number > b.number ? 1
                                                       : 0)
                              : CompareTextNoCase(a.text, b.text);
        if (!ascending)
            c = -c;
        return c < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows[i] = keys[i].row;
}

} // namespace pelorin::search
