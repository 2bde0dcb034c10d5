#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <functional>

class QPainter;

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
// manager) the window follows the pointer here, snapping to the work area's
// edges within SnapDistance pixels.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Window;
    int SnapDistance;
    bool Moving = false;
    QPoint Offset;
};

} // namespace pelorin::ui
