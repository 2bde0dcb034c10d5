// The main window's frame as a window: the minimise and maximise buttons,
// the painted outline, and resizing from the edges.
#include "ui/shell/Chrome.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QWindow>
#include <algorithm>

namespace pelorin::ui {

namespace {

// Used both for startSystemResize and for manual resizing; Client maps to no edges.
Qt::Edges EdgesOf(HitZone zone) {
    switch (zone) {
    case HitZone::Left:
        return Qt::LeftEdge;
    case HitZone::Right:
        return Qt::RightEdge;
    case HitZone::Top:
        return Qt::TopEdge;
    case HitZone::Bottom:
        return Qt::BottomEdge;
    case HitZone::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitZone::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitZone::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitZone::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case HitZone::Client:
        break;
    }
    return {};
}

// Opposite corners share a diagonal cursor, and Client gets the plain arrow.
Qt::CursorShape CursorOf(HitZone zone) {
    switch (zone) {
    case HitZone::Left:
    case HitZone::Right:
        return Qt::SizeHorCursor;
    case HitZone::Top:
    case HitZone::Bottom:
        return Qt::SizeVerCursor;
    case HitZone::TopLeft:
    case HitZone::BottomRight:
        return Qt::SizeFDiagCursor;
    case HitZone::TopRight:
    case HitZone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case HitZone::Client:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

// --- Window buttons

void TplMainChrome::rbbMinimizeClick() {
    showMinimized();
}

// The layout is saved before the geometry changes, so restoring brings back the pre-maximise
// geometry and column widths. Vertical maximise is disabled while maximised, and ApplyColumnWidths
// then lets the subject column stretch.
void TplMainChrome::rbbMaximize1Click() {
    SaveWindowLayout();
    setGeometry(CurrentScreenGeometry().WorkArea);
    SetRoundedRegion(this, theme::kCornerEllipse, theme::kCornerEllipse);
    rbbMaximize0->setEnabled(false);
    rbbMaximize1->Tag = 1;
    static_cast<QStackedWidget*>(rbbMaximize1->parentWidget())->setCurrentWidget(rbbMaximize2);
    ApplyColumnWidths();
}

void TplMainChrome::rbbMaximize2Click() {
    // Reads back what rbbMaximize1Click saved.
    LoadWindowLayout();
    SetRoundedRegion(this, theme::kCornerEllipse, theme::kCornerEllipse);
    rbbMaximize0->setEnabled(true);
    rbbMaximize1->Tag = 0;
    static_cast<QStackedWidget*>(rbbMaximize1->parentWidget())->setCurrentWidget(rbbMaximize1);
    ApplyColumnWidths();
}

void TplMainChrome::rbbMaximize0Click() {
    // Ignored while maximised.
    if (IsMaximised())
        return;
    const QRect work = CurrentScreenGeometry().WorkArea;
    clearMask();
    if (!IsVerticallyMaximised()) {
        rbbMaximize0->Tag = 1;
        VerticalRestoreTop = y();
        VerticalRestoreHeight = height();
        // Lowers the minimum height when the work area is shorter, so setGeometry is not held
        // above the available height.
        if (work.height() < minimumHeight())
            setMinimumHeight(work.height());
        // Example: work area at y 0 with height 1040, window at y 200 with height 600. The window
        // becomes y 0, height 1040; the next click restores y 200, height 600.
        setGeometry(x(), work.y(), width(), work.height());
        rbbMaximize0->setToolTip(QStringLiteral("화면 세로길이 원위치"));
    } else {
        rbbMaximize0->Tag = 0;
        // Capped to the work area's height, so a restored height never exceeds the screen.
        VerticalRestoreHeight = std::min(VerticalRestoreHeight, work.height());
        setGeometry(x(), VerticalRestoreTop, width(), VerticalRestoreHeight);
        rbbMaximize0->setToolTip(QStringLiteral("화면 세로길이 최대화"));
    }
    SetRoundedRegion(this, theme::kCornerEllipse, theme::kCornerEllipse);
}

void TplMainChrome::FormDblClick() {
    if (IsMaximised())
        rbbMaximize2Click();
    else
        rbbMaximize1Click();
}

// --- Frame painting, outline and resizing from the edges

void TplMainChrome::paintEvent(QPaintEvent* event) {
    // The base class paints first, and the outline is drawn over it.
    QWidget::paintEvent(event);
    QPainter painter(this);
    PaintChromeBorder(painter, rect());
}

void TplMainChrome::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The rounded region is rebuilt for each new size, so the corners follow the window.
    SetRoundedRegion(this, theme::kCornerEllipse, theme::kCornerEllipse);
}

bool TplMainChrome::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
         type == QEvent::MouseButtonRelease) &&
        watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only widgets in this window are handled; returning true swallows the event.
        if (widget->window() == this && HandleEdgeMouse(widget, event))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TplMainChrome::HandleEdgeMouse(QWidget*, QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    // During a manual resize every mouse event is swallowed, and the release ends the resize.
    if (Resizing != HitZone::Client) {
        if (event->type() == QEvent::MouseButtonRelease) {
            Resizing = HitZone::Client;
            return true;
        }
        if (event->type() != QEvent::MouseMove)
            return true;
        // No window manager to do it: follow the pointer ourselves.
        QRect g = ResizeStartGeometry;
        const QPoint d = global - ResizeStartPoint;
        const Qt::Edges edges = EdgesOf(Resizing);
        // Each moved edge stops where the window would go under its minimum size. Example: left
        // 100, right 899, minimum width 600, drag by +300: left becomes min(400, 300) = 300,
        // leaving width 600.
        if (edges & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + d.x(), g.right() - minimumWidth() + 1));
        if (edges & Qt::RightEdge)
            g.setRight(std::max(g.right() + d.x(), g.left() + minimumWidth() - 1));
        if (edges & Qt::TopEdge)
            g.setTop(std::min(g.top() + d.y(), g.bottom() - minimumHeight() + 1));
        if (edges & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + d.y(), g.top() + minimumHeight() - 1));
        setGeometry(g);
        return true;
    }

    const HitZone zone = HitTest(mapFromGlobal(global), size(), IsMaximised());
    // On hover with no button pressed: push the cursor once, change it while over edges, and pop
    // it on leaving. EdgeCursor keeps pushes and pops paired. Returning false lets the hover still
    // reach the widget.
    if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        const bool wantCursor = zone != HitZone::Client;
        if (wantCursor && !EdgeCursor)
            QApplication::setOverrideCursor(CursorOf(zone));
        else if (wantCursor)
            QApplication::changeOverrideCursor(CursorOf(zone));
        else if (EdgeCursor)
            QApplication::restoreOverrideCursor();
        EdgeCursor = wantCursor;
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
        zone != HitZone::Client) {
        QWindow* handle = windowHandle();
        // The platform's own resize is tried first; if it is refused, the resize is tracked from
        // the press point and the starting geometry.
        if (handle && handle->startSystemResize(EdgesOf(zone)))
            return true;
        Resizing = zone;
        ResizeStartGeometry = geometry();
        ResizeStartPoint = global;
        return true;
    }
    return false;
}

} // namespace pelorin::ui
