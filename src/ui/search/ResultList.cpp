/*
 * Puts TplResultListModel behind a read-only table view that has a custom header, a delegate that
 * centres the icon pictures, click-to-sort columns and a hover hint for rows with fraud reports.
 * Sort state lives in three places: Sorted (this list's shown order), Ascending, and the static
 * SortColumn shared by every list. Model signals drive the view. A reset drops the sort and the
 * hint. Inserted rows are merged into the current order through SortAppended, and cluster arrivals
 * can reveal the last column. A single hint label is shared by all lists through SharedHint and
 * follows mouse moves over the viewport.
 */
#include "ui/search/ResultList.h"

#include "core/search/SearchConditions.h"
#include "ui/search/ListIcons.h"
#include "ui/shell/QtText.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

namespace pelorin::ui {

namespace {

// The cluster column: room for "3곳 · 끌올 2회", the rest in the tooltip.
constexpr int kClusterWidth = 130;

// Owned by the window of the list that showed it first.
QLabel* MakeHintWindow(QWidget* owner) {
    // A frameless tool-tip window shown without activation, so hovering the list never takes
    // keyboard focus away from it. Its colours are copied from the application's tooltip palette.
    auto* hint = new QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    QFont font(QStringLiteral("새굴림"));
    font.setPointSize(9);
    hint->setFont(font);
    hint->setAutoFillBackground(true);
    QPalette colors = hint->palette();
    colors.setColor(QPalette::Window, QPalette().color(QPalette::ToolTipBase));
    colors.setColor(QPalette::WindowText, QPalette().color(QPalette::ToolTipText));
    hint->setPalette(colors);
    hint->setFrameShape(QFrame::Box);
    return hint;
}

// Function-local static QPointer, so every list shares one label. The pointer reads null once that
// label is destroyed along with its owning window, and the next mouse move then creates a fresh
// label.
QPointer<QLabel>& SharedHint() {
    static QPointer<QLabel> hint;
    return hint;
}

} // namespace

TplResultHeader::TplResultHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
}

// Sections with no indicator are left untouched. For the sorted section, the base option is
// overwritten from sortIndicatorOrder(), so AscendingOrder yields SortUp and DescendingOrder
// yields SortDown under any style.
void TplResultHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (option->sortIndicator == QStyleOptionHeader::None)
        return;
    option->sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder
                                ? QStyleOptionHeader::SortUp
                                : QStyleOptionHeader::SortDown;
}

void TplResultItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Columns after ColBestMarket are ordinary cells. For the icon columns, the picture is taken
    // out of the option so the style draws only the background and selection state, and then the
    // picture is painted separately at the cell's centre.
    if (index.column() > TplResultListModel::ColBestMarket) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QPixmap picture = cell.icon.pixmap(kListIconSize, kListIconSize);
    cell.icon = QIcon();
    cell.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (!picture.isNull()) {
        // Each offset is half the spare room with integer division, so an odd remainder leaves the
        // extra pixel on the right or at the bottom.
        const QRect r = option.rect;
        painter->drawPixmap(r.x() + (r.width() - kListIconSize) / 2,
                            r.y() + (r.height() - kListIconSize) / 2, picture);
    }
}

TplResultList::TplResultList(TplResultListModel* model, QWidget* parent)
    : QTableView(parent), Rows(model) {
    // The header is replaced before setModel, so the model is attached to the custom header and
    // not to a default one.
    setHorizontalHeader(new TplResultHeader(this));
    setModel(model);
    setItemDelegate(new TplResultItemDelegate(this));
    // A report view: no grid, no row numbers, rows of one height (so that
    // appending a page costs the same however long the list is).
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows, not cells: Tab and Shift+Tab go on to the next control.
    setTabKeyNavigation(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIconSize(QSize(kListIconSize, kListIconSize));
    // Mouse tracking on the viewport delivers MouseMove events without a pressed button, and
    // viewportEvent turns these into hint updates.
    viewport()->setMouseTracking(true);

    QHeaderView* head = header();
    head->setStretchLastSection(false);
    head->setSectionsMovable(false);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    // Section -1 means no arrow is shown until a sort is applied.
    head->setSortIndicator(-1, Qt::AscendingOrder);
    head->setMinimumSectionSize(20);
    // The icon columns, 0 through ColBestMarket, are fixed at 20 pixels. The text columns after
    // them keep the default resize mode and only receive starting widths.
    for (int column = 0; column <= TplResultListModel::ColBestMarket; ++column) {
        head->setSectionResizeMode(column, QHeaderView::Fixed);
        head->resizeSection(column, 20);
    }
    head->resizeSection(TplResultListModel::ColMarketName, 102);
    head->resizeSection(TplResultListModel::ColSubject, 330);
    head->resizeSection(TplResultListModel::ColPrice, 82);
    head->resizeSection(TplResultListModel::ColRegDate, 82);
    connect(head, &QHeaderView::sectionClicked, this, &TplResultList::rlvNormalColumnClick);
    // Forgetting LastHintRow makes the next mouse move look at the row under the cursor again,
    // because after a reset or reorder the same row index can hold a different listing.
    const auto forgetHint = [this] {
        LastHintRow = -1;
        HideCheatHint();
    };
    connect(model, &QAbstractItemModel::modelReset, this, forgetHint);
    // After a reset the rows are in their added order, so Sorted is cleared to match and the arrow
    // disappears. SortColumn and Ascending are kept, so the next header click still toggles
    // against them.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        Sorted = {};
        ShowSort();
    });
    // Rows appended at the end are merged into the current order; with Sorted.Column at -1 they
    // stay where they were appended. The layout signals that SortAppended emits also trigger
    // forgetHint.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first) {
        if (Sorted.Column >= 0)
            Rows->SortAppended(first, Sorted.Column,
                               Sorted.Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, forgetHint);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit openRowRequested(); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit rowMenuRequested(viewport()->mapToGlobal(pos)); });
    // The cluster column (always the last) shows once the server told of a
    // cluster; without one the list looks as it always did.
    const auto showClusters = [this] {
        // The column is changed only when its hidden state flips, so repeated clustersAdded
        // signals do not keep shrinking the subject. Example: a 330-pixel subject becomes 200 and
        // the cluster column 130; a 200-pixel subject would become max(130, 70) = 130.
        const int column = Rows->columnCount() - 1;
        const bool hidden = !Rows->HasClusters();
        if (hidden != isColumnHidden(column)) {
            setColumnHidden(column, hidden);
            // The subject gives up the room, so the list needs no wider
            // window.
            const int subject = Rows->HasKeywordColumn() ? TplResultListModel::ColSubject + 1
                                                         : TplResultListModel::ColSubject;
            const int width = header()->sectionSize(subject);
            if (!hidden) {
                header()->resizeSection(column, kClusterWidth);
                header()->resizeSection(subject, std::max(kClusterWidth, width - kClusterWidth));
            }
        }
    };
    // Runs once now for the model's current state, and again after every reset and every
    // AddClusters.
    showClusters();
    connect(model, &QAbstractItemModel::modelReset, this, showClusters);
    connect(model, &TplResultListModel::clustersAdded, this, showClusters);
}

// Function-local static, so one value serves every list; it starts at column 0.
int& TplResultList::SortColumn() {
    static int column = 0;
    return column;
}

// The current row wins when it is selected. Otherwise the first entry of selectedRows() is used,
// which follows the selection model's order and need not be the topmost row.
int TplResultList::SelectedRow() const {
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), {}))
        return current.row();
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::vector<int> TplResultList::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TplResultList::AllowSeveralSelected() {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Clicking the column in SortColumn again flips Ascending; any other column starts ascending.
// Because SortColumn is shared, clicking column 3 here after column 3 was sorted in another list
// flips this list's Ascending.
void TplResultList::rlvNormalColumnClick(int column) {
    Ascending = column == SortColumn() ? !Ascending : true;
    SortColumn() = column;
    RestoreSort({column, Ascending});
    emit sortChanged();
}

// For Column >= 0, this sorts the model and updates the shared SortColumn. A Column of -1 only
// records the unsorted state and clears the arrow; the rows are not reordered.
void TplResultList::RestoreSort(const TplListSort& sort) {
    Sorted = sort;
    Ascending = sort.Ascending;
    if (sort.Column >= 0) {
        SortColumn() = sort.Column;
        Rows->sort(sort.Column, sort.Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    ShowSort();
}

void TplResultList::ShowSort() {
    // Column -1 hides the arrow.
    header()->setSortIndicator(Sorted.Column,
                               Sorted.Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QLabel* TplResultList::CheatHintWindow() {
    return SharedHint().data();
}

void TplResultList::HideCheatHint() {
    if (QLabel* hint = SharedHint().data())
        hint->hide();
}

// The hint is rebuilt only when the mouse reaches a different row with a positive count. On the
// same row it is just shown again at the saved position if something hid it, such as leaving the
// viewport or losing focus. A row with no reports hides the hint but leaves LastHintRow unchanged,
// so returning to that earlier row shows the earlier text again.
void TplResultList::rlvNormalMouseMove(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        HideCheatHint();
        return;
    }
    const TplItemInfo* item = Rows->Item(index.row());
    // A row with no item data counts as -1, so it never shows a hint.
    const int count = item ? ShownCheatCount(*item) : -1;
    // The label is created on first need and parented to this list's window. Later lists reuse it
    // even when they sit in another window.
    if (!SharedHint())
        SharedHint() = MakeHintWindow(window());
    QLabel* hint = SharedHint().data();
    if (index.row() != LastHintRow) {
        if (count > 0) {
            hint->hide();
            hint->setText(QStringLiteral("더치트 ") + FromCp949(search::FormatThousands(count)) +
                          QStringLiteral("건"));
            // The hint is anchored 6 pixels right of and 2 pixels below the top-right corner of
            // the row's first cell, wherever the mouse is within the row.
            const QRect icon = visualRect(Rows->index(index.row(), 0));
            LastHintPos = viewport()->mapToGlobal(icon.topRight() + QPoint(6, 2));
            const QFontMetrics metrics(hint->font());
            // The size is the text width plus 4 pixels, by one line of height.
            hint->setFixedSize(metrics.horizontalAdvance(hint->text()) + 4, metrics.height());
            hint->move(LastHintPos);
            hint->show();
            LastHintRow = index.row();
        } else {
            hint->hide();
        }
    } else if (count > 0 && !hint->isVisible()) {
        hint->move(LastHintPos);
        hint->show();
    }
}

// Return and Enter ask the owner to open the row and are accepted, so the table never handles
// them. Every other key goes to QTableView.
void TplResultList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit openRowRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TplResultList::focusOutEvent(QFocusEvent* event) {
    HideCheatHint(); // rlvNormalExit
    QTableView::focusOutEvent(event);
}

// Mouse tracking was enabled on the viewport, so its events are watched here. They are only
// observed and are always passed on to QTableView.
bool TplResultList::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        rlvNormalMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        HideCheatHint(); // rlvNormalMouseLeave
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

} // namespace pelorin::ui
