/*
 * Window geometry helpers. HitTest maps a point to a resize edge or corner, and SnapToEdges pulls
 * a window onto nearby work-area edges. Load/SaveWindowGeometry and Load/SaveColumnWidths move the
 * window rectangle and the list column widths to and from settings. CurrentScreenGeometry reads
 * the primary screen unless a provider function is installed, which lets tests supply fixed
 * rectangles. Column settings come from a table of three lists, and the third list has one more
 * stored column.
 */
#include "ui/shell/WindowLayout.h"

#include "core/common/SettingsTable.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace pelorin::ui {

namespace st = pelorin::settings;

HitZone HitTest(QPoint p, QSize size, bool maximised) {
    // A maximised window is not resized from its edges, so every point counts as client.
    if (maximised)
        return HitZone::Client;
    const int L = 0, T = 0, R = size.width(), B = size.height();
    struct Zone {
        int left, top, right, bottom;
        HitZone zone;
    };
    // Each band is 10 px wide and centred on its edge, 5 px in and 5 px out. Edge bands stop 5 px
    // short of each corner, so no zone overlaps another. Example for 800x600: (798, 300) is Right,
    // and (798, 2) falls through to TopRight.
    const Zone zones[] = {
        {R - 5, T + 5, R + 5, B - 5, HitZone::Right},
        {L - 5, T + 5, L + 5, B - 5, HitZone::Left},
        {L + 5, T - 5, R - 5, T + 5, HitZone::Top},
        {L + 5, B - 5, R - 5, B + 5, HitZone::Bottom},
        {L - 5, T - 5, L + 5, T + 5, HitZone::TopLeft},
        {R - 5, B - 5, R + 5, B + 5, HitZone::BottomRight},
        {L - 5, B - 5, L + 5, B + 5, HitZone::BottomLeft},
        {R - 5, T - 5, R + 5, T + 5, HitZone::TopRight},
    };
    for (const Zone& z : zones)
        if (p.x() >= z.left && p.x() < z.right && p.y() >= z.top && p.y() < z.bottom)
            return z.zone;
    return HitZone::Client;
}

QPoint SnapToEdges(const QRect& window, const QRect& work, int distance) {
    QPoint to = window.topLeft();
    // Left is checked before right, so a window near both work-area sides snaps left. Example:
    // work area 0..1280, window at 1075 and 200 wide, distance 10: |1275 - 1280| = 5, so x becomes
    // 1080.
    if (std::abs(window.left() - work.left()) <= distance)
        to.setX(work.left());
    else if (std::abs(window.x() + window.width() - (work.x() + work.width())) <= distance)
        to.setX(work.x() + work.width() - window.width());
    if (std::abs(window.top() - work.top()) <= distance)
        to.setY(work.top());
    else if (std::abs(window.y() + window.height() - (work.y() + work.height())) <= distance)
        to.setY(work.y() + work.height() - window.height());
    return to;
}

namespace {

ScreenGeometryProvider& Provider() {
    static ScreenGeometryProvider provider;
    return provider;
}

} // namespace

void SetScreenGeometryProvider(ScreenGeometryProvider provider) {
    Provider() = std::move(provider);
}

ScreenGeometry CurrentScreenGeometry() {
    if (Provider())
        return Provider()();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)};
    return {screen->geometry(), screen->availableGeometry(), screen->virtualGeometry()};
}

QRect LoadWindowGeometry(const ScreenGeometry& screen, QSize minimum) {
    // Defaults of left and top come from the designed size, before the
    // stored size is applied.
    const int defaultLeft =
        screen.Screen.x() + st::DefaultFormLeft(screen.Screen.width(), kDesignedSize.width());
    const int defaultTop =
        screen.Screen.y() + st::DefaultFormTop(screen.Screen.height(), kDesignedSize.height());
    // Stored positions are clamped to 0 or more.
    int left = std::max(0, st::FormLeft.Read(defaultLeft));
    int top = std::max(0, st::FormTop.Read(defaultTop));

    const QSize work = screen.WorkArea.size();
    auto size = [&](const st::IntegerSetting& setting, int defaultValue, int minimumValue,
                    int workValue) {
        const int stored = setting.Read(defaultValue);
        // largest is never below minimumValue, which keeps std::clamp's rule that low must not
        // exceed high. Example: minimum 600, work area 500, stored 900 gives clamp(900, 600, 600)
        // = 600.
        const int largest = std::max(minimumValue, workValue);
        return std::clamp(stored, minimumValue, largest);
    };
    const int width =
        size(st::FormWidth, st::DefaultFormWidth(work.width()), minimum.width(), work.width());
    const int height =
        size(st::FormHeight, st::DefaultFormHeight(work.height()), minimum.height(), work.height());

    QRect geometry(left, top, width, height);
    // If the stored rectangle misses the whole virtual desktop, its size is kept but it moves to
    // the default position. An empty desktop rectangle skips this check.
    if (!screen.Desktop.isEmpty() && !screen.Desktop.intersects(geometry))
        geometry.moveTopLeft(QPoint(std::max(0, defaultLeft), std::max(0, defaultTop)));
    return geometry;
}

void SaveWindowGeometry(const QRect& geometry) {
    // Negative positions are written as 0, matching the clamp in LoadWindowGeometry.
    st::FormLeft.Write(std::max(0, geometry.x()));
    st::FormTop.Write(std::max(0, geometry.y()));
    st::FormWidth.Write(geometry.width());
    st::FormHeight.Write(geometry.height());
}

namespace {

// One row per list, with columns in stored order. Rows 0 and 1 end in nullptr, but every loop
// stops at StoredColumnCount, so that entry is never read.
const st::IntegerSetting* const kColumnSettings[kListCount][5] = {
    {&st::HL0MarketName, &st::HL0Subject, &st::HL0Price, &st::HL0Date, nullptr},
    {&st::HL1MarketName, &st::HL1Subject, &st::HL1Price, &st::HL1Date, nullptr},
    {&st::HL2Keyword, &st::HL2MarketName, &st::HL2Subject, &st::HL2Price, &st::HL2Date},
};

constexpr int kLargestColumn = 4000;

} // namespace

int StoredColumnCount(int list) {
    return list == 2 ? 5 : 4;
}

int SubjectColumn(int list) {
    // kFirstStoredColumn is added to the subject's stored index: 1 in lists 0 and 1, and 2 in list
    // 2, where the keyword comes first.
    return kFirstStoredColumn + (list == 2 ? 2 : 1);
}

ListColumnWidths LoadColumnWidths() {
    ListColumnWidths widths{};
    for (int list = 0; list < kListCount; ++list)
        for (int column = 0; column < StoredColumnCount(list); ++column) {
            const st::IntegerSetting& setting = *kColumnSettings[list][column];
            const int stored = setting.Read();
            // A width nobody could have dragged is a damaged value.
            widths[list][column] = stored > 0 && stored <= kLargestColumn ? stored : setting.def;
        }
    return widths;
}

void SaveColumnWidths(const ListColumnWidths& widths) {
    // Widths are written as given, without the range check that LoadColumnWidths applies.
    for (int list = 0; list < kListCount; ++list)
        for (int column = 0; column < StoredColumnCount(list); ++column)
            kColumnSettings[list][column]->Write(widths[list][column]);
}

} // namespace pelorin::ui
