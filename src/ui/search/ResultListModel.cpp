/*
 * Presents rows of a shared ResultTable as a Qt table model. Rows holds table row indices in
 * display order, and Items holds the matching per-row item info at the same positions; insertions,
 * removals and reorders move entries of both together. Keywords is indexed by table row rather
 * than by display position, so sorting never has to touch it. With KeywordColumn set, a
 * search-word column sits at ColMarketName, and ResultColumn maps view columns back to result
 * columns. Cluster data arrives separately through AddClusters, keyed by listing ID, and is looked
 * up per row when a cell is drawn.
 */
#include "ui/search/ResultListModel.h"

#include "core/search/ClusterFetch.h"
#include "ui/search/ListIcons.h"
#include "ui/shell/QtText.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <numeric>

namespace pelorin::ui {

TplResultListModel::TplResultListModel(QObject* parent) : QAbstractTableModel(parent) {
}

int TplResultListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TplResultListModel::columnCount(const QModelIndex& parent) const {
    // The count is one higher while the keyword column is shown.
    return parent.isValid() ? 0 : kColumnCount + (KeywordColumn ? 1 : 0);
}

// Columns before ColMarketName map unchanged. With the keyword column shown, ColMarketName itself
// is the keyword column (-1) and every later column shifts back by one; for example, view column
// ColMarketName+1 maps to ColMarketName.
int TplResultListModel::ResultColumn(int column) const {
    if (!KeywordColumn || column < ColMarketName)
        return column;
    return column == ColMarketName ? -1 : column - 1;
}

QVariant TplResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = ResultColumn(index.column());
    // The cluster column answers its own roles before the switch: its line as text, a tooltip only
    // when non-empty, and left alignment.
    if (column == ColCluster) {
        if (role == Qt::DisplayRole)
            return ClusterText(index.row());
        if (role == Qt::ToolTipRole) {
            const QString tip = ClusterTip(index.row());
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        return role == Qt::TextAlignmentRole ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                             : QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        // Icon columns have no text. The keyword column (-1) and the text columns do; Text
        // receives the view column and maps it again itself.
        return column < 0 || column >= ColMarketName ? Text(index.row(), index.column())
                                                     : QVariant();
    case Qt::DecorationRole:
        if (column <= ColBestMarket) {
            // ColumnImageIndex picks the picture from the row's item. A null pixmap becomes an
            // empty QVariant, so the cell shows nothing.
            const QPixmap& image =
                ListImage(ColumnImageIndex(Items[static_cast<std::size_t>(index.row())], column));
            return image.isNull() ? QVariant() : QVariant(image);
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == ColPrice)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // The registration date is centred only while the keyword column is shown.
        if (column == ColRegDate && KeywordColumn)
            return QVariant(Qt::AlignCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TplResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    section = ResultColumn(section);
    // A mapped section of -1 is the keyword column, which has its own label and alignment.
    if (section < 0) {
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("검색어")) : QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant((section == ColPrice ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColMarketName:
        return QStringLiteral("장터 이름");
    case ColSubject:
        return QStringLiteral("제목");
    case ColPrice:
        return QStringLiteral("물품 가격");
    case ColRegDate:
        return QStringLiteral("등록 일자");
    case ColCluster:
        return QStringLiteral("같은 물건");
    default:
        return QString();
    }
}

// The table is dropped as well, so Fill and sort return early until SetTable or SetRows supplies a
// new one.
void TplResultListModel::Clear() {
    beginResetModel();
    Rows.clear();
    Items.clear();
    Keywords.clear();
    TableRows.reset();
    endResetModel();
}

// Empties the list but keeps the new table; rows appear only when Fill is called.
void TplResultListModel::SetTable(std::shared_ptr<const ResultTable> table) {
    beginResetModel();
    Rows.clear();
    Items.clear();
    Keywords.clear();
    TableRows = std::move(table);
    endResetModel();
}

// With no table there is nothing left to load, which is reported as complete (true). AppendPage
// adds rows with an insert notification so the view can merge them into its sort; for example,
// with 50 rows and a 20-row page, rows 50 to 69 are inserted. Every other mode replaces all rows
// through a reset.
bool TplResultListModel::Fill(search::FillMode mode) {
    if (!TableRows)
        return true;
    search::ListFill fill = search::ListRowsForFill(*TableRows, mode);
    if (mode == search::FillMode::AppendPage) {
        // An empty page inserts nothing, because beginInsertRows with a last row below the first
        // would be invalid.
        if (fill.rows.empty())
            return fill.complete;
        const int first = static_cast<int>(Rows.size());
        beginInsertRows({}, first, first + static_cast<int>(fill.rows.size()) - 1);
        Rows.insert(Rows.end(), fill.rows.begin(), fill.rows.end());
        Items.insert(Items.end(), std::make_move_iterator(fill.items.begin()),
                     std::make_move_iterator(fill.items.end()));
        endInsertRows();
        return fill.complete;
    }
    beginResetModel();
    Rows = std::move(fill.rows);
    Items = std::move(fill.items);
    endResetModel();
    return fill.complete;
}

void TplResultListModel::sort(int column, Qt::SortOrder order) {
    // Out-of-range columns and the cluster column are ignored. The keyword column (mapped to -1)
    // sorts by keyword, and any other column sorts through SortListRows on its result column.
    if (!TableRows || column < 0 || column >= columnCount() || ResultColumn(column) == ColCluster)
        return;
    Reorder([&] {
        if (ResultColumn(column) >= 0)
            search::SortListRows(*TableRows, Rows, Items, ResultColumn(column),
                                 order == Qt::AscendingOrder);
        else
            SortByKeyword(order == Qt::AscendingOrder);
    });
}

void TplResultListModel::SortAppended(int first, int column, Qt::SortOrder order) {
    // The column is used as given, without ResultColumn mapping. The rows from first onward are
    // sorted on their own and then merged with the already-sorted head, which costs a sort of the
    // new rows plus one linear pass instead of a full re-sort.
    if (!TableRows || column < 0 || column >= ColCluster || first < 0 || first >= rowCount())
        return;
    const bool ascending = order == Qt::AscendingOrder;
    Reorder([&] {
        const auto split = static_cast<std::ptrdiff_t>(first);
        std::vector<ResultTable::Row> tailRows(Rows.begin() + split, Rows.end());
        std::vector<TplItemInfo> tailItems(std::make_move_iterator(Items.begin() + split),
                                           std::make_move_iterator(Items.end()));
        search::SortListRows(*TableRows, tailRows, tailItems, column, ascending);
        // Merge the two sorted runs; on a tie the rows shown before come first,
        // as a stable sort of the whole list would put them.
        std::vector<ResultTable::Row> rows;
        std::vector<TplItemInfo> items;
        rows.reserve(Rows.size());
        items.reserve(Rows.size());
        // before is true only when the tail row must come strictly first, so on a tie the head row
        // is taken. For example, ascending head prices [10, 30] and tail [20, 30] merge to 10, 20,
        // 30 (head), 30 (tail).
        const auto before = [&](std::size_t tail, std::size_t head) {
            int c = search::RlvNormalCompare(
                tailItems[tail], Items[head], column, search::kNormalPriceColumn, ascending,
                search::NormalColumnText(*TableRows, tailRows[tail], column),
                search::NormalColumnText(*TableRows, Rows[head], column));
            return (ascending ? c : -c) < 0;
        };
        std::size_t head = 0, tail = 0;
        const auto headEnd = static_cast<std::size_t>(first);
        while (head < headEnd || tail < tailRows.size()) {
            // The head row is taken while head rows remain and the tail is either used up or not
            // strictly ahead.
            if (head < headEnd && (tail == tailRows.size() || !before(tail, head))) {
                rows.push_back(Rows[head]);
                items.push_back(std::move(Items[head++]));
            } else {
                rows.push_back(tailRows[tail]);
                items.push_back(std::move(tailItems[tail++]));
            }
        }
        Rows = std::move(rows);
        Items = std::move(items);
    });
}

void TplResultListModel::Reorder(const std::function<void()>& reorder) {
    // Wraps any reordering of Rows and Items in layout signals. Persistent indexes, which carry
    // the selection and the current row, are remapped through their table row. For example, table
    // row 42 moving from position 0 to 5 sends a persistent index on row 0 to row 5.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selection and current row follow their rows.
    const QModelIndexList persistent = persistentIndexList();
    // The old order is copied only when there are persistent indexes to remap.
    std::vector<ResultTable::Row> before;
    if (!persistent.isEmpty())
        before = Rows;
    reorder();
    if (!persistent.isEmpty()) {
        // Sized to the whole table because Rows holds table row indices; table rows not shown stay
        // at -1.
        std::vector<int> newPosition(TableRows->Count(), -1);
        for (std::size_t i = 0; i < Rows.size(); ++i)
            newPosition[Rows[i]] = static_cast<int>(i);
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (const QModelIndex& index : persistent)
            moved.append(this->index(newPosition[before[static_cast<std::size_t>(index.row())]],
                                     index.column()));
        changePersistentIndexList(persistent, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Returns null for any row outside the list.
const TplItemInfo* TplResultListModel::Item(int row) const {
    return row >= 0 && row < rowCount() ? &Items[static_cast<std::size_t>(row)] : nullptr;
}

QString TplResultListModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount())
        return {};
    if (ResultColumn(column) < 0)
        return Keyword(row);
    if (ResultColumn(column) == ColCluster)
        return ClusterText(row);
    return FromCp949(search::NormalColumnText(*TableRows, Rows[static_cast<std::size_t>(row)],
                                              ResultColumn(column)));
}

// A later cluster for the same ID replaces the earlier one. Nothing in this file sets
// AnyClusterLine back to false.
void TplResultListModel::AddClusters(const search::ListingClusters& clusters) {
    if (clusters.empty())
        return;
    const std::int64_t now = std::time(nullptr);
    for (const auto& [id, cluster] : clusters) {
        Clusters[id] = cluster;
        // A listing alone that never changed price has nothing to show.
        AnyClusterLine = AnyClusterLine || !search::ClusterLine(cluster, now).empty();
    }
    // This is the view column of ColCluster. The whole column is reported as changed so that every
    // visible cell redraws.
    const int column = KeywordColumn ? ColCluster + 1 : ColCluster;
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
    emit clustersAdded();
}

std::optional<std::int64_t> TplResultListModel::ListingID(int row) const {
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return search::RowLinkID(*TableRows, Rows[static_cast<std::size_t>(row)]);
}

// An empty map skips the listing-ID lookup entirely.
const search::ListingCluster* TplResultListModel::Cluster(int row) const {
    if (Clusters.empty())
        return nullptr;
    const auto id = ListingID(row);
    const auto it = id ? Clusters.find(*id) : Clusters.end();
    return it == Clusters.end() ? nullptr : &it->second;
}

QString TplResultListModel::ClusterText(int row) const {
    const search::ListingCluster* c = Cluster(row);
    return c ? FromCp949(search::ClusterLine(*c, std::time(nullptr))) : QString();
}

QString TplResultListModel::ClusterTip(int row) const {
    const search::ListingCluster* c = Cluster(row);
    if (!c)
        return {};
    const std::int64_t now = std::time(nullptr);
    QString tip = FromCp949(search::ClusterLine(*c, now));
    if (c->Seller)
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) +
               FromCp949(search::SellerLine(*c->Seller, now));
    return tip;
}

QString TplResultListModel::Keyword(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    const ResultTable::Row r = Rows[static_cast<std::size_t>(row)];
    // Keywords is indexed by table row; a row beyond its end shows an empty keyword.
    return r < Keywords.size() ? FromCp949(Keywords[r]) : QString();
}

QString TplResultListModel::ItemURL(int row) const {
    const TplItemInfo* item = Item(row);
    return item ? FromCp949(item->ItemURL) : QString();
}

QString TplResultListModel::CheatNumber(int row) const {
    const TplItemInfo* item = Item(row);
    return item ? FromCp949(item->CheatNumber) : QString();
}

QString TplResultListModel::MarketName(int row) const {
    return RowText(row, ColMarketName);
}

QString TplResultListModel::Subject(int row) const {
    return RowText(row, ColSubject);
}

// Takes a result column directly, with no keyword-column mapping, unlike Text.
QString TplResultListModel::RowText(int row, int resultColumn) const {
    if (row < 0 || row >= rowCount())
        return {};
    return FromCp949(
        search::NormalColumnText(*TableRows, Rows[static_cast<std::size_t>(row)], resultColumn));
}

void TplResultListModel::ShowKeywordColumn() {
    // A reset, because the column count changes.
    beginResetModel();
    KeywordColumn = true;
    endResetModel();
}

void TplResultListModel::SetRows(std::shared_ptr<const ResultTable> table,
                                 std::vector<ResultTable::Row> rows, std::vector<TplItemInfo> items,
                                 std::vector<std::string> keywords) {
    beginResetModel();
    TableRows = std::move(table);
    Rows = std::move(rows);
    Items = std::move(items);
    // Items is resized to match Rows, so the two stay parallel: missing items become default
    // TplItemInfo and extra ones are dropped.
    Items.resize(Rows.size());
    Keywords = std::move(keywords);
    endResetModel();
}

void TplResultListModel::InsertRow(int position, ResultTable::Row row, TplItemInfo item,
                                   std::string keyword) {
    // A row outside the table is rejected. The position is clamped, so -3 becomes 0 and 99 in a
    // 10-row list becomes 10, which appends.
    if (!TableRows || row >= TableRows->Count())
        return;
    position = std::clamp(position, 0, rowCount());
    beginInsertRows({}, position, position);
    Rows.insert(Rows.begin() + position, row);
    Items.insert(Items.begin() + position, std::move(item));
    // Keywords grows to cover the table row, because it is indexed by table row and not by
    // position.
    if (Keywords.size() <= row)
        Keywords.resize(row + 1);
    Keywords[row] = std::move(keyword);
    endInsertRows();
}

void TplResultListModel::RemoveRows(std::vector<int> positions) {
    // From the bottom, so that the positions still to remove stay valid.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    // Duplicates are dropped after sorting, because removing one position twice would delete its
    // neighbour.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int p : positions) {
        // Out-of-range positions are skipped, and each remaining row gets its own remove
        // notification.
        if (p < 0 || p >= rowCount())
            continue;
        beginRemoveRows({}, p, p);
        Rows.erase(Rows.begin() + p);
        Items.erase(Items.begin() + p);
        endRemoveRows();
    }
}

// Sorts a permutation of positions with a stable sort and then rebuilds both vectors from it. Rows
// whose keywords compare equal with case ignored keep their previous relative order.
void TplResultListModel::SortByKeyword(bool ascending) {
    std::vector<std::size_t> order(Rows.size());
    std::iota(order.begin(), order.end(), 0);
    const auto keyword = [&](std::size_t i) -> std::string_view {
        const ResultTable::Row r = Rows[i];
        return r < Keywords.size() ? std::string_view(Keywords[r]) : std::string_view();
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const int c = CompareTextNoCase(keyword(x), keyword(y));
        // Descending uses c > 0 instead of reversing the result, so ties keep their previous order
        // in both directions.
        return ascending ? c < 0 : c > 0;
    });
    std::vector<ResultTable::Row> rows(Rows.size());
    std::vector<TplItemInfo> items(Items.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        rows[i] = Rows[order[i]];
        items[i] = std::move(Items[order[i]]);
    }
    Rows = std::move(rows);
    Items = std::move(items);
}

} // namespace pelorin::ui
