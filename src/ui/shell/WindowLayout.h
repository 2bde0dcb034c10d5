#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <functional>

namespace pelorin::ui {

// Where a point of the main window lets the user resize it.
enum class HitZone { Client, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// The outermost 5 pixels resize the window, with 5 x 5 corners; while it is
// maximised to the work area everything is client area.
HitZone HitTest(QPoint clientPoint, QSize clientSize, bool maximised);

// Top-left of window after snapping its edges to the work area's edges when
// they are within distance pixels.
QPoint SnapToEdges(const QRect& window, const QRect& workArea, int distance);

// The screen the main window lays itself out on. Tests install their own.
struct ScreenGeometry {
    QRect Screen;   // the whole screen
    QRect WorkArea; // the screen without the task bar
    QRect Desktop;  // every screen together
};
using ScreenGeometryProvider = std::function<ScreenGeometry()>;
void SetScreenGeometryProvider(ScreenGeometryProvider provider); // empty = primary screen
ScreenGeometry CurrentScreenGeometry();

// Designed and minimum size of the main window.
inline constexpr QSize kDesignedSize{700, 729};
inline constexpr QSize kMinimumSize{700, 450};

// The stored position and size (FormLeft, FormTop, FormWidth, FormHeight)
// with their screen-based defaults. Left and top below 0 become 0; sizes keep
// to the minimum and, when a stored value is absurd, to the work area; a
// stored position that would put the window off every screen falls back to
// the centred default.
QRect LoadWindowGeometry(const ScreenGeometry& screen, QSize minimum);
// Stores left and top (0 when negative), width and height.
void SaveWindowGeometry(const QRect& geometry);

// Widths of the stored columns (the fifth onward) of the three result lists:
// 0 normal, 1 market watch, 2 interest items (which has one column more).
inline constexpr int kListCount = 3;
inline constexpr int kFirstStoredColumn = 4;
inline constexpr int kFixedColumnWidth = 20;
using ListColumnWidths = std::array<std::array<int, 5>, kListCount>;
int StoredColumnCount(int list);
// The subject column of a list: it takes the spare width while the window is
// maximised to the work area.
int SubjectColumn(int list);
ListColumnWidths LoadColumnWidths();
void SaveColumnWidths(const ListColumnWidths& widths);

} // namespace pelorin::ui
