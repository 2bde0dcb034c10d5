/*
 * Keeps a soft shadow window behind a frameless dialog. Attach makes one only when the Available
 * check passes, and the constructor hooks it to the dialog as an event filter. From then on the
 * dialog's show, move, resize and hide events reposition, show or hide the shadow through Follow.
 * paintEvent draws the shadow as overlapping rounded rings, and the shadow deletes itself once the
 * dialog is destroyed.
 */
#include "ui/shell/DropShadow.h"

#include "platform/DropShadow.h"
#include "ui/shell/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace pelorin::ui {

// A function-local static returned by reference, so a caller can assign a different check that
// every later Attach then uses.
std::function<bool()>& TplDropShadow::Available() {
    static std::function<bool()> available = [] { return platform::CanDrawDropShadow(); };
    return available;
}

TplDropShadow* TplDropShadow::Attach(QWidget* dialog) {
    // An empty std::function is checked before it is called.
    if (!dialog || !Available() || !Available()())
        return nullptr;
    return new TplDropShadow(dialog);
}

// Example: a dialog at (100,100) sized 400x300 moves by kOffset to (102,103), then grows by
// kSpread on each side, giving (96,97) sized 412x312.
QRect TplDropShadow::ShadowGeometry(const QRect& dialog) {
    return dialog.translated(kOffset).adjusted(-kSpread, -kSpread, kSpread, kSpread);
}

// A top-level window of the dialog's owner (not of the dialog, which the
// window system would keep below it), so that it can stay behind the dialog.
TplDropShadow::TplDropShadow(QWidget* dialog)
    : QWidget(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                  Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      Dialog(dialog) {
    // Without a translucent background the rings' alpha would be drawn over an opaque fill.
    setAttribute(Qt::WA_TranslucentBackground);
    // The dialog keeps the focus when the shadow appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    dialog->installEventFilter(this);
    // The shadow's lifetime follows the dialog's, even though its Qt parent is the owner's window.
    connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
}

void TplDropShadow::Follow() {
    setGeometry(ShadowGeometry(Dialog->geometry()));
}

bool TplDropShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Dialog)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        Follow();
        show();
        // Show, then raise the dialog, so the newly shown shadow ends up beneath it.
        Dialog->raise(); // the shadow stays behind it
        break;
    case QEvent::Move:
    case QEvent::Resize:
        Follow();
        break;
    case QEvent::Hide:
        hide();
        break;
    default:
        break;
    }
    // Returning false lets the dialog handle every event it watches as usual.
    return false;
}

void TplDropShadow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Rings from the outside in, each a little darker: a soft edge.
    const QRectF outer = QRectF(rect());
    // Each ring fills a whole rounded rectangle, so the centre gathers all six layers and only the
    // outer rim stays faint. Ring 0 has inset 0.5 and alpha 10; ring 5 has inset 5.5 and alpha 30.
    for (int ring = 0; ring < kSpread; ++ring) {
        const qreal inset = ring + 0.5;
        p.setBrush(QColor(0, 0, 0, 10 + ring * 4));
        QPainterPath path;
        // The corner radius shrinks by one per ring, keeping each ring's corners parallel to the
        // dialog's rounded corners.
        path.addRoundedRect(outer.adjusted(inset, inset, -inset, -inset),
                            theme::kCornerEllipse / 2.0 + kSpread - ring,
                            theme::kCornerEllipse / 2.0 + kSpread - ring);
        p.drawPath(path);
    }
}

} // namespace pelorin::ui
