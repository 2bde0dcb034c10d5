/*
 * Paints a QAbstractButton in one of three faces chosen at construction. sizeHint and paintEvent
 * both branch on Kind. The hover flag (set by the enter and leave events) and the latched flag
 * (set by SetLatched) each cause a repaint, and paintEvent draws a latched button as if pressed or
 * checked. PaintFocus runs last on every face, so the dotted rectangle lies over the fill and the
 * text.
 */
#include "ui/shell/PictureButton.h"

#include "ui/shell/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace pelorin::ui {

TplPictureButton::TplPictureButton(Face face, const QIcon& picture, const QString& caption,
                                   QWidget* parent)
    : QAbstractButton(parent), Kind(face) {
    setIcon(picture);
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    // Page buttons are reached by Tab but a click leaves the focus where it
    // was; window buttons are no stops of the Tab key.
    setFocusPolicy(face == Face::Plain  ? Qt::StrongFocus
                   : face == Face::Page ? Qt::TabFocus
                                        : Qt::NoFocus);
}

QSize TplPictureButton::sizeHint() const {
    const QFontMetrics metrics(font());
    switch (Kind) {
    case Face::Flat:
        return {20, 20};
    case Face::Page:
        // Width grows with the caption. Example: a caption 60 px wide gives max(56, 76) = 76 by
        // 54.
        return {qMax(56, metrics.horizontalAdvance(text()) + 16), 54};
    case Face::Plain:
        return {qMax(82, metrics.horizontalAdvance(text()) + 20), 21};
    }
    // Reached only if Kind holds a value outside the three enumerators.
    return {20, 20};
}

void TplPictureButton::SetLatched(bool latched) {
    Latched = latched;
    update();
}

void TplPictureButton::enterEvent(QEnterEvent* event) {
    Hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TplPictureButton::leaveEvent(QEvent* event) {
    Hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TplPictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel centres the 1 px antialiased pen on whole pixels instead of
    // smearing it over two.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool down = isDown() || isChecked() || Latched;
    // A disabled button is drawn at 40% opacity throughout, except the focus rectangle.
    const qreal alpha = !isEnabled() ? 0.4 : 1.0;
    p.setOpacity(alpha);

    if (Kind == Face::Plain) {
        QLinearGradient fill(face.topLeft(), face.bottomLeft());
        // Pressed reverses the gradient; hovered lightens only its top, to white.
        fill.setColorAt(0, down ? theme::kBarBottom : (Hovered ? Qt::white : theme::kBarTop));
        fill.setColorAt(1, down ? theme::kBarTop : theme::kBarBottom);
        p.setPen(theme::kBorder);
        p.setBrush(fill);
        p.drawRoundedRect(face, 3, 3);
        p.setPen(QColor(40, 40, 40));
        p.drawText(rect(), Qt::AlignCenter, text());
        PaintFocus(p, QColor(40, 40, 40));
        return;
    }

    // The Flat and Page faces share a translucent white overlay: alpha 70 when down, 40 when only
    // hovered.
    if (down || Hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, down ? 70 : 40));
        p.drawRoundedRect(face, 4, 4);
    }
    if (Kind == Face::Flat) {
        icon().paint(&p, rect());
        PaintFocus(p, Qt::white);
        return;
    }
    // Page face: picture above, caption below.
    const int pictureSize = 24;
    // Example for height 54: the picture spans y 6 to 29, and the caption box starts at 33 and is
    // 19 tall, ending 2 px above the bottom.
    const QRect picture((width() - pictureSize) / 2, 6, pictureSize, pictureSize);
    icon().paint(&p, picture);
    p.setPen(Qt::white);
    QFont captionFont = font();
    // The caption is bold while the button is down or latched.
    captionFont.setBold(down);
    p.setFont(captionFont);
    p.drawText(QRect(0, picture.bottom() + 4, width(), height() - picture.bottom() - 6),
               Qt::AlignHCenter | Qt::AlignTop, text());
    PaintFocus(p, Qt::white);
}

// The dotted focus rectangle inside the face, while the keyboard is on it.
void TplPictureButton::PaintFocus(QPainter& p, const QColor& color) const {
    if (!hasFocus())
        return;
    p.save();
    // Antialiasing is turned off to keep the dotted line crisp, and opacity is reset so the
    // rectangle is drawn at full strength. save/restore give the caller its painter state back.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setOpacity(1.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 1, Qt::DotLine));
    // rect().right() is width minus 1, so the adjustment (2, 2, -3, -3) leaves a 2 px margin on
    // all four sides.
    p.drawRect(rect().adjusted(2, 2, -3, -3));
    p.restore();
}

} // namespace pelorin::ui
