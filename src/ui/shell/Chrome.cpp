/*
 * Window chrome shared by the program's frameless windows: a rounded mask and border, centring on
 * show, gradient panels, and TplWindowMover. The mover is an event filter on the handles (and on
 * the window itself when snapping): a left press first offers the move to the window system,
 * otherwise tracks the pointer itself with Moving and Offset. A system move sets SystemMoving;
 * each later Move event restarts the single-shot Rest timer, and SnapAfterSystemMove snaps the
 * window once moves stop for kRestMs.
 */
#include "ui/shell/Chrome.h"

#include "platform/RoundedRegion.h"
#include "ui/shell/Theme.h"
#include "ui/shell/WindowLayout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace pelorin::ui {

// The mask is built from the current size, so it must be set again after each resize.
void SetRoundedRegion(QWidget* window, int w, int h) {
    window->setMask(platform::RoundedRegion(window->size(), w, h));
    window->update();
}

void PaintChromeBorder(QPainter& painter, const QRect& clientRect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(theme::kBorder, 1));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the right and bottom edges of the 1-pixel pen inside the rect;
    // the radius is half the ellipse, which is given as a diameter.
    const QRect edge = clientRect.adjusted(0, 0, -1, -1);
    painter.drawRoundedRect(edge, theme::kCornerEllipse / 2.0, theme::kCornerEllipse / 2.0);
    painter.restore();
}

void CentreOnOwner(QWidget* window) {
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    // Example: a 400x300 window without a visible owner on a 1920x1040 work area at 0,0 is centred
    // at (959, 519) and moved to (760, 370).
    const QRect around = owner && owner->isVisible() ? owner->frameGeometry()
                                                     : window->screen()->availableGeometry();
    window->move(around.center() - window->rect().center());
}

TplGradientPanel::TplGradientPanel(QColor top, QColor bottom, QWidget* parent)
    : QWidget(parent), Top(top), Bottom(bottom) {
}

void TplGradientPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient spans the panel's full height, so the colours stretch with it.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, Top);
    fill.setColorAt(1, Bottom);
    p.fillRect(rect(), fill);
}

TplWindowMover::TplWindowMover(QWidget* window, int snapDistance)
    : QObject(window), Window(window), SnapDistance(snapDistance) {
    // Without snapping there is no timer, Rest stays null and the window's own Move events are not
    // watched.
    if (SnapDistance > 0) {
        Rest = new QTimer(this);
        Rest->setSingleShot(true);
        Rest->setInterval(kRestMs);
        connect(Rest, &QTimer::timeout, this, &TplWindowMover::SnapAfterSystemMove);
        window->installEventFilter(this); // its moves
    }
}

void TplWindowMover::AddHandle(QWidget* handle) {
    // Once the window itself is a handle, presses on its bare parts move it too.
    WindowIsHandle = WindowIsHandle || handle == Window;
    handle->installEventFilter(this);
}

void TplWindowMover::SnapAfterSystemMove() {
    SystemMoving = false;
    if (QScreen* screen = Window->screen()) {
        const QPoint snapped = SnapToEdges(QRect(Window->pos(), Window->size()),
                                           screen->availableGeometry(), SnapDistance);
        if (snapped != Window->pos())
            Window->move(snapped);
    }
}

bool TplWindowMover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Window && event->type() == QEvent::Move) {
        // Each move restarts the single-shot timer, so the snap comes kRestMs after the last move.
        if (SystemMoving && Rest)
            Rest->start(); // snap once the window rests
        return false;
    }
    // The window is filtered only for its moves unless it is also a handle.
    if (watched == Window && !WindowIsHandle)
        return false;
    // Presses that reach the window from a child it does not own as a handle
    // (a page, a status field) do not move it.
    const bool isMouse =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (isMouse && watched == Window &&
        Window->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !CanMove())
            return false;
        QWindow* handle = Window->windowHandle();
        // The window system carries out the move; SystemMoving is set only when a snap must follow
        // it.
        if (handle && StartSystemMove && StartSystemMove(handle)) {
            SystemMoving = SnapDistance > 0;
            return true;
        }
        Moving = true;
        // The pointer's offset from the window corner is kept so the window does not jump: pressed
        // at (500, 300) on a window at (450, 280), the offset is (50, 20), and the pointer at
        // (600, 350) puts the window at (550, 330) before snapping.
        Offset = mouse->globalPosition().toPoint() - Window->pos();
        return true;
    }
    case QEvent::MouseMove: {
        if (!Moving)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        QRect target(mouse->globalPosition().toPoint() - Offset, Window->size());
        if (QScreen* screen = Window->screen())
            target.moveTopLeft(SnapToEdges(target, screen->availableGeometry(), SnapDistance));
        Window->move(target.topLeft());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!Moving)
            return false;
        Moving = false;
        return true;
    case QEvent::MouseButtonDblClick:
        // The double-click is consumed only when a handler is set; otherwise it passes on.
        if (DoubleClicked && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            DoubleClicked();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace pelorin::ui
