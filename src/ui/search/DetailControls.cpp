/*
 * Draws the detail-condition combos and replaces their drop-down with one shared list widget. A
 * combo opened by its arrow or by mouse entry emits listWanted; the list can then take its place
 * through ShowDetailList, hiding the combo, painting its items and, on a click, setting the
 * combo's index and handing the place back. Leaving the list, or moving outside its rows, hides it
 * too. The price box keeps only digits, drops leading zeros, cuts to nine digits and regroups them
 * with commas after each edit while keeping the cursor before the same digits.
 */
#include "ui/search/DetailControls.h"

#include "ui/search/ListIcons.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

namespace pelorin::ui {

namespace {

const QPixmap& CheckMark() {
    // Rendered once at 10 by 10 and reused for every checked item.
    static const QPixmap mark = SearchPicture(QStringLiteral("check.svg")).pixmap(10, 10);
    return mark;
}

// Puts a comma before each position with a multiple of three digits left, e.g. "1234567" gives
// "1,234,567"; the input should hold digits only.
QString Grouped(const QString& digits) {
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(digits[i]);
    }
    return out;
}

} // namespace

void PaintDetailItem(QPainter& painter, const QRect& rect, const QString& text, bool checked,
                     bool highlighted) {
    painter.fillRect(rect, highlighted ? QColor(222, 232, 246) : QColor(Qt::white));
    if (checked)
        painter.drawPixmap(rect.left() + 3, rect.top() + 2, CheckMark());
    painter.setPen(kDetailTextColor);
    // The text starts 16 pixels in, leaving room for the check mark drawn at 3.
    painter.drawText(rect.adjusted(16, 1, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

TplDetailCombo::TplDetailCombo(QWidget* parent) : QComboBox(parent) {
    setFixedHeight(18);
    QSizePolicy keep = sizePolicy();
    keep.setRetainSizeWhenHidden(true); // rlbList stands in its place
    setSizePolicy(keep);
}

// The built-in popup never opens; the shared list is asked for instead.
void TplDetailCombo::showPopup() {
    emit listWanted(this);
}

void TplDetailCombo::enterEvent(QEnterEvent* event) {
    QComboBox::enterEvent(event);
    // Only an enabled combo asks for the list on mouse entry.
    if (isEnabled())
        emit listWanted(this);
}

void TplDetailCombo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, Qt::white);
    // The keyboard's place shows as a darker frame.
    painter.setPen(hasFocus() ? kDetailFocusColor : QColor(190, 190, 190));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    if (hasFocus())
        painter.drawRect(r.adjusted(1, 1, -2, -2));
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    // Leaves 12 pixels on the right for the arrow; an index of -1 draws no check mark.
    PaintDetailItem(painter, r.adjusted(1, 1, -12, -1), currentText(), currentIndex() >= 0, false);
    // The arrow of a drop-down.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDetailTextColor);
    const QPointF c(r.right() - 6.5, r.center().y() + 1);
    const QPointF arrow[3] = {c + QPointF(-3, -2), c + QPointF(3, -2), c + QPointF(0, 1.5)};
    painter.drawPolygon(arrow, 3);
}

TplDetailList::TplDetailList(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("rlbList"));
    setMouseTracking(true);
    hide();
}

void TplDetailList::ShowDetailList(TplDetailCombo* combo) {
    if (!combo)
        return;
    // Moving to another combo shows the one replaced before again.
    if (Replaced && Replaced != combo)
        Replaced->show();
    Replaced = combo;
    Items.clear();
    for (int i = 0; i < combo->count(); ++i)
        Items.append(combo->itemText(i));
    // Hover starts on the current item, so that item opens both highlighted and checked.
    Hover = combo->currentIndex();
    const QPoint at = combo->mapTo(parentWidget(), QPoint(0, 0));
    // 15 pixels per item plus 2 at top and bottom, e.g. 4 items give a height of 64.
    setGeometry(at.x(), at.y(), combo->width(), DETAIL_ROW_HEIGHT * int(Items.size()) + 4);
    combo->hide();
    show();
    raise();
    update();
}

void TplDetailList::HideList() {
    // Does nothing when already hidden with no combo to give back.
    if (!isVisible() && !Replaced)
        return;
    hide();
    if (Replaced)
        Replaced->show();
    Replaced.clear();
}

bool TplDetailList::WantsListOnEntry(TplDetailCombo* combo) {
    // After a click chose an item of this combo, its next entry check clears the mark and opens
    // the list only when the index is above 0, e.g. choosing item 0 keeps it closed on that entry;
    // any other entry opens it.
    if (JustClicked != combo)
        return true;
    JustClicked.clear();
    return combo->currentIndex() > 0;
}

int TplDetailList::ItemAt(const QPoint& pos) const {
    // Rows start 2 pixels down; a point left, right or above them, or below the last row, gives
    // -1, e.g. y 32 gives row 2.
    if (pos.x() < 0 || pos.x() >= width() || pos.y() < 2)
        return -1;
    const int row = (pos.y() - 2) / DETAIL_ROW_HEIGHT;
    return row < Items.size() ? row : -1;
}

void TplDetailList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int checked = Replaced ? Replaced->currentIndex() : -1;
    for (int i = 0; i < Items.size(); ++i)
        PaintDetailItem(painter,
                        QRect(2, 2 + i * DETAIL_ROW_HEIGHT, width() - 4, DETAIL_ROW_HEIGHT),
                        Items[i], i == checked, i == Hover);
    painter.setPen(QColor(150, 150, 150));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TplDetailList::mouseMoveEvent(QMouseEvent* event) {
    const int item = ItemAt(event->position().toPoint());
    // Moving onto the border or below the rows closes the list.
    if (item < 0) {
        HideList();
        return;
    }
    if (item != Hover) {
        Hover = item;
        update();
    }
}

void TplDetailList::mouseReleaseEvent(QMouseEvent* event) {
    const int item = ItemAt(event->position().toPoint());
    if (item < 0 || !Replaced)
        return;
    TplDetailCombo* combo = Replaced;
    combo->setCurrentIndex(item);
    // Set before HideList shows the combo again, so the entry check that follows sees the mark.
    JustClicked = combo;
    HideList();
}

void TplDetailList::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    HideList();
}

TplPriceEdit::TplPriceEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The validator lets through only digits and commas; Reformat normalises them.
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), this));
    setText(QStringLiteral("0"));
    connect(this, &QLineEdit::textEdited, this, &TplPriceEdit::Reformat);
}

std::int64_t TplPriceEdit::Value() const {
    QString digits = text();
    digits.remove(QLatin1Char(','));
    // An empty box gives 0, since toLongLong fails on an empty string.
    return digits.toLongLong();
}

void TplPriceEdit::SetValue(std::int64_t value) {
    if (value < 0)
        value = 0;
    // Negative values become 0; beyond nine digits only the first nine stay, e.g. 1234567890 shows
    // as "123,456,789".
    setText(Grouped(QString::number(value).left(kMaxDigits)));
}

void TplPriceEdit::Reformat() {
    const QString typed = text();
    // Digits right of the cursor stay right of it.
    int digitsAfterCursor = 0;
    // Counts digits rather than characters after the cursor, because the commas move.
    for (int i = cursorPosition(); i < typed.size(); ++i)
        if (typed[i].isDigit())
            ++digitsAfterCursor;
    QString digits;
    for (QChar c : typed)
        if (c.isDigit())
            digits.append(c);
    // Leading zeros go but a lone 0 stays, e.g. "007" becomes "7".
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    digits = digits.left(kMaxDigits);
    const QString shown = Grouped(digits);
    // Unchanged text is left alone so the cursor does not jump.
    if (shown == typed)
        return;
    setText(shown);
    int cursor = shown.size();
    // Walks left from the end past the same number of digits, e.g. "1,2345" with the cursor before
    // "45" has 2 digits after it; shown is "12,345" and the cursor ends at 4, again before "45".
    for (int seen = 0; cursor > 0 && seen < digitsAfterCursor; --cursor)
        if (shown[cursor - 1].isDigit())
            ++seen;
    setCursorPosition(cursor);
}

} // namespace pelorin::ui
