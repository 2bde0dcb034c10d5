#include "ui/search/ResultListModel.h"

#include "ui/search/ListIcons.h"
#include "ui/shell/QtText.h"

namespace pelorin::ui {

TplResultListModel::TplResultListModel(QObject* parent) : QAbstractTableModel(parent) {
}

int TplResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TplResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TplResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return column >= ColMarketName ? Text(index.row(), column) : QVariant();
    case Qt::DecorationRole:
        if (column <= ColBestMarket) {
            const QPixmap& image =
                ListImage(ColumnImageIndex(Items[static_cast<std::size_t>(index.row())], column));
            return image.isNull() ? QVariant() : QVariant(image);
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == ColPrice)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TplResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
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
    default:
        return QString();
    }
}

void TplResultListModel::Clear() {
    beginResetModel();
    Rows.clear();
    Items.clear();
    TableRows.reset();
    endResetModel();
}

void TplResultListModel::SetTable(std::shared_ptr<const ResultTable> table) {
    beginResetModel();
    Rows.clear();
    Items.clear();
    TableRows = std::move(table);
    endResetModel();
}

bool TplResultListModel::Fill(search::FillMode mode) {
    if (!TableRows)
        return true;
    search::ListFill fill = search::ListRowsForFill(*TableRows, mode);
    if (mode == search::FillMode::AppendPage) {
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
    if (!TableRows || column < 0 || column >= kColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selection and current row follow their rows.
    const QModelIndexList persistent = persistentIndexList();
    std::vector<ResultTable::Row> before;
    if (!persistent.isEmpty())
        before = Rows;
    search::SortListRows(*TableRows, Rows, Items, column, order == Qt::AscendingOrder);
    if (!persistent.isEmpty()) {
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

const TplItemInfo* TplResultListModel::Item(int row) const {
    return row >= 0 && row < rowCount() ? &Items[static_cast<std::size_t>(row)] : nullptr;
}

QString TplResultListModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount())
        return {};
    return FromCp949(
        search::NormalColumnText(*TableRows, Rows[static_cast<std::size_t>(row)], column));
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
    return Text(row, ColMarketName);
}

} // namespace pelorin::ui
