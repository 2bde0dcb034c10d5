#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace pelorin::ui {

// Height of one item of the detail drop-down list (DETAIL_ROW_HEIGHT).
inline constexpr int DETAIL_ROW_HEIGHT = 15;
// Text colour of the detail combos and their list (7500402).
inline const QColor kDetailTextColor{0x72, 0x72, 0x72};
// Frame of the detail combo that has the keyboard focus.
inline const QColor kDetailFocusColor{0x3f, 0x69, 0xa5};

// A detail-condition combo: drawn by the program (white, grey text, the
// check mark in front of the selected item) and opened through the shared
// list rlbList instead of its own drop-down.
class TplDetailCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TplDetailCombo(QWidget* parent);
    void showPopup() override;

signals:
    void listWanted(TplDetailCombo* combo); // drop-down or mouse entry

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
};

// Draws one item like the detail combos do.
void PaintDetailItem(QPainter& painter, const QRect& rect, const QString& text, bool checked,
                     bool highlighted);

// The shared drop-down list of the detail combos (rlbList): shown in place
// of the combo it serves, it selects the item under the mouse and sets the
// combo's index on a click.
class TplDetailList : public QWidget {
    Q_OBJECT
public:
    explicit TplDetailList(QWidget* window);

    // ShowDetailList: take the place of combo.
    void ShowDetailList(TplDetailCombo* combo);
    // Hide the list and show its combo again.
    void HideList();
    TplDetailCombo* Combo() const { return Replaced.data(); }
    int HoverIndex() const { return Hover; }
    int ItemAt(const QPoint& pos) const;

    // A mouse entry into the combo whose item was just clicked opens the list
    // only when its index is above 0 (once).
    bool WantsListOnEntry(TplDetailCombo* combo);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<TplDetailCombo> Replaced;
    QPointer<TplDetailCombo> JustClicked;
    QStringList Items;
    int Hover = -1;
};

// A price box (rnePrice1, rnePrice2): digits only, at most 9, shown with
// thousands separators while typing.
class TplPriceEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 9;
    explicit TplPriceEdit(QWidget* parent);
    std::int64_t Value() const;
    void SetValue(std::int64_t value);

private:
    void Reformat();
};

} // namespace pelorin::ui
