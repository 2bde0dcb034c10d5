#pragma once

#include "ui/search/ResultListModel.h"

#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

class QLabel;

namespace pelorin::ui {

// How the rows of a list are sorted: Column -1 while they keep the order in
// which they were added.
struct TplListSort {
    int Column = -1;
    bool Ascending = false;
    bool operator==(const TplListSort&) const = default;
};

// The list's header: the sort arrow points up for ascending and down for
// descending, whatever the style's own habit.
class TplResultHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TplResultHeader(QWidget* parent);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

// Draws the pictures of the four icon columns centred in their cells.
class TplResultItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// A result list (rlvNormal and its siblings): report view, whole-row
// selection, read-only; sorts by a click on a column header, shows the
// fraud-report hint under the mouse, and asks its owner to open a row
// (double-click, Enter) or to show the row menu.
class TplResultList : public QTableView {
    Q_OBJECT
public:
    TplResultList(TplResultListModel* model, QWidget* parent);

    TplResultListModel* Model() const { return Rows; }
    QHeaderView* header() const { return horizontalHeader(); }
    // The selected row (the current one when several are selected), -1 when
    // none.
    int SelectedRow() const;
    // Every selected row, in list order.
    std::vector<int> SelectedRows() const;
    // Several rows can be selected (rlvAlarm, rlvInterest).
    void AllowSeveralSelected();

    // Direction of this list's last sort (the Tag of the original list,
    // which starts as descending).
    bool Ascending = false;
    // The column of the last sort, one value for every list.
    static int& SortColumn();

    // rlvNormalColumnClick: same column toggles the direction, another sorts
    // ascending.
    void rlvNormalColumnClick(int column);
    // The order of the rows shown, and the header's arrow with it. Rows
    // added to a sorted list take their places; a refill shows them in the
    // order they were added (no arrow) until RestoreSort.
    TplListSort CurrentSort() const { return Sorted; }
    void RestoreSort(const TplListSort& sort);
    // ShowCheatHint for the row under viewport point pos.
    void rlvNormalMouseMove(const QPoint& pos);
    void HideCheatHint();
    // The hint window shared by every list (for tests); null until shown once.
    static QLabel* CheatHintWindow();

signals:
    void sortChanged();      // by a click on a column header
    void openRowRequested(); // rlvNormalDblClick, Enter
    void rowMenuRequested(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ShowSort();

    TplResultListModel* Rows;
    TplListSort Sorted;
    int LastHintRow = -1;
    QPoint LastHintPos;
};

} // namespace pelorin::ui
