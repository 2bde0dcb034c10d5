#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <functional>

class QPainter;
class QTimer;

namespace pelorin::ui {

// Gives the window its rounded outline (corner ellipse w x h) and repaints
// it. Windows call it after creation and after every resize.
void SetRoundedRegion(QWidget* window, int w, int h);

// The 1-pixel rounded border of every window of ours.
void PaintChromeBorder(QPainter& painter, const QRect& clientRect);

// Centres a window being shown on its owner's window, or on the work area of
// its screen when it has no visible owner.
void CentreOnOwner(QWidget* window);

// A panel filled with a vertical gradient.
class TplGradientPanel : public QWidget {
    Q_OBJECT
public:
    TplGradientPanel(QColor top, QColor bottom, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor Top, Bottom;
};

// Lets the user move a window by dragging one of its parts with the left
// button. The window system moves it where it can; elsewhere (no window
// manager) the window follows the pointer here. Either way the window snaps
// to the work area's edges within SnapDistance pixels (0: no snapping); a
// move by the window system snaps once the window has come to rest.
class TplWindowMover : public QObject {
    Q_OBJECT
public:
    TplWindowMover(QWidget* window, int snapDistance);
    // Start moving when the left button goes down on handle.
    void AddHandle(QWidget* handle);
    // Checked on every press; moving is refused while it returns false.
    std::function<bool()> CanMove = [] { return true; };
    // Called on a double-click on a handle.
    std::function<void()> DoubleClicked;
    // Hands the move to the window system; false where it cannot take it.
    std::function<bool(QWindow*)> StartSystemMove = [](QWindow* w) { return w->startSystemMove(); };
    // How long the window must rest before a system move counts as done.
    static constexpr int kRestMs = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SnapAfterSystemMove();

    QWidget* Window;
    int SnapDistance;
    bool WindowIsHandle = false;
    bool Moving = false;
    bool SystemMoving = false;
    QTimer* Rest = nullptr;
    QPoint Offset;
};

} // namespace pelorin::ui
