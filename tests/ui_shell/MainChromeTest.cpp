/*
 * Exercises the main window frame: its geometry and the result-list column widths are loaded from
 * and stored to the settings table. It also covers the hit zones and edge snapping used for
 * resizing and moving, maximise and vertical maximise, page switching, and how server error codes
 * become messages and logouts. While a FixedScreen lives, windows see a fixed screen and work
 * area, so expected rectangles do not depend on the real display. Every test starts with a fresh
 * TempEnvironment, so settings written in one test are absent in the next, and TplMessageBoxScript
 * captures message boxes instead of showing them.
 */
#include "ui/shell/MainChrome.h"

#include "core/common/SettingsTable.h"
#include "platform/TempEnvironment.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/ServerErrors.h"
#include "ui/shell/Session.h"
#include "ui/shell/WindowLayout.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

using namespace pelorin::ui;
namespace st = pelorin::settings;

namespace {

// Builds a screen at the origin whose work area is the given size from the same corner; the third
// rectangle repeats the full screen.
ScreenGeometry Screen(int w, int h, int workW, int workH) {
    return {QRect(0, 0, w, h), QRect(0, 0, workW, workH), QRect(0, 0, w, h)};
}

// Installs a fixed screen for the windows made during a test.
struct FixedScreen {
    explicit FixedScreen(ScreenGeometry s) {
        SetScreenGeometryProvider([s] { return s; });
    }
    // Clears the provider on scope exit so the fixed screen does not outlast the test.
    ~FixedScreen() { SetScreenGeometryProvider({}); }
};

} // namespace

class MainChromeTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Env = std::make_unique<pelorin::test::TempEnvironment>(); }
    void cleanup() { Env.reset(); }

    void loadedGeometry_data();
    void loadedGeometry();
    void damagedColumnWidthsFallBackToTheirDefaults();
    void hitTestZones_data();
    void hitTestZones();
    void snapping();
    void aMoveByTheWindowSystemSnapsWhenItRests();
    void maximiseSavesAndRestoreReturns();
    void maximisedSubjectTakesTheSpareWidth_data();
    void maximisedSubjectTakesTheSpareWidth();
    void verticalMaximiseOnALowWorkArea();
    void switchPageArrangesTheBody();
    void edgesResizeAndTheTopBarMoves();
    void serverErrorReports_data();
    void serverErrorReports();
    void wmServerErrorLogsOutOnConnectionFailures_data();
    void wmServerErrorLogsOutOnConnectionFailures();

private:
    std::unique_ptr<pelorin::test::TempEnvironment> Env;
};

void MainChromeTest::loadedGeometry_data() {
    QTest::addColumn<int>("screenW");
    QTest::addColumn<int>("screenH");
    QTest::addColumn<int>("workW");
    QTest::addColumn<int>("workH");
    QTest::addColumn<QString>("stored"); // name=value,... ; "s:" stores a string
    QTest::addColumn<QRect>("expected");
    // With nothing stored, the default 700x650 window is centred across the width: (1024 - 700) /
    // 2 = 162.
    QTest::newRow("first start on 1024x768")
        << 1024 << 768 << 1024 << 738 << "" << QRect(162, 20, 700, 650);
    // A work area only 600 high caps the height at 600, and the window sits at its top.
    QTest::newRow("low work area") << 1024 << 640 << 1024 << 600 << "" << QRect(162, 0, 700, 600);
    // The width stays at 700 although the work area is only 600 wide, and the left edge goes to 0.
    QTest::newRow("narrow work area keeps the minimum width")
        << 600 << 800 << 600 << 770 << "" << QRect(0, 36, 700, 650);
    // Negative stored coordinates are raised to 0 while the default size is kept.
    QTest::newRow("negative left opens at 0")
        << 1280 << 1024 << 1280 << 994 << "FormLeft=-50,FormTop=-3" << QRect(0, 0, 700, 650);
    QTest::newRow("stored layout")
        << 1280 << 1024 << 1280 << 994 << "FormLeft=10,FormTop=20,FormWidth=900,FormHeight=700"
        << QRect(10, 20, 900, 700);
    // A width stored as a string is treated as missing, giving the same result as the first row.
    QTest::newRow("size stored as text reads as absent")
        << 1024 << 768 << 1024 << 738 << "s:FormWidth=wide" << QRect(162, 20, 700, 650);
    // A width of 99999 is cut to the work area's 1024, and a height of -5 is raised to 450, the
    // same minimum height the edge drag below keeps to.
    QTest::newRow("absurd size keeps to the work area")
        << 1024 << 768 << 1024 << 738 << "FormWidth=99999,FormHeight=-5"
        << QRect(162, 20, 1024, 450);
    // Coordinates far beyond the screen are dropped, and the default centred position is used
    // instead.
    QTest::newRow("position off every screen falls back to the centre")
        << 1024 << 768 << 1024 << 738 << "FormLeft=50000,FormTop=40000" << QRect(162, 20, 700, 650);
}

void MainChromeTest::loadedGeometry() {
    QFETCH(int, screenW);
    QFETCH(int, screenH);
    QFETCH(int, workW);
    QFETCH(int, workH);
    QFETCH(QString, stored);
    QFETCH(QRect, expected);
    // Each item is "name=value"; an "s:" prefix writes the value as a string, so a setting can be
    // stored with the wrong type.
    for (const QString& item : stored.split(',', Qt::SkipEmptyParts)) {
        const bool asText = item.startsWith("s:");
        const QStringList pair = item.mid(asText ? 2 : 0).split('=');
        const std::string name = pair[0].toStdString();
        if (asText)
            pelorin::WriteSettingString(name, pair[1].toStdString());
        else
            pelorin::WriteSettingInteger(name, pair[1].toInt());
    }
    QCOMPARE(LoadWindowGeometry(Screen(screenW, screenH, workW, workH), kMinimumSize), expected);
    if (stored.startsWith("s:")) // the damaged value is kept, not overwritten by a read
        QCOMPARE(pelorin::ReadSettingString("FormWidth", ""), std::string("wide"));

    // Stored back: never negative.
    SaveWindowGeometry(QRect(-50, -7, 800, 600));
    QCOMPARE(st::FormLeft.Read(1), 0);
    QCOMPARE(st::FormTop.Read(1), 0);
    QCOMPARE(st::FormWidth.Read(), 800);
}

void MainChromeTest::damagedColumnWidthsFallBackToTheirDefaults() {
    ListColumnWidths widths = LoadColumnWidths();
    QCOMPARE(widths[0][0], 102);
    QCOMPARE(widths[0][1], 330);
    QCOMPARE(widths[0][2], 82);
    QCOMPARE(widths[0][3], 82);
    QCOMPARE(widths[2][0], 120);
    // A negative width, an overlarge one and a text value are each replaced by their defaults,
    // while the valid 95 for HL1Date is kept.
    st::HL0Subject.Write(-4);
    st::HL1Price.Write(1 << 30);
    pelorin::WriteSettingString("HL2Date", "x");
    st::HL1Date.Write(95);
    widths = LoadColumnWidths();
    QCOMPARE(widths[0][1], 330);
    QCOMPARE(widths[1][2], 82);
    QCOMPARE(widths[2][4], 82);
    QCOMPARE(widths[1][3], 95);

    // A registered header takes the widths, and the window stores what the
    // user dragged.
    FixedScreen screen(Screen(1024, 768, 1024, 738));
    TplMainChrome window;
    QStandardItemModel model(0, 8);
    QTreeView list;
    list.setModel(&model);
    window.LoadWindowLayout();
    // Registering list 1's header applies the stored widths: section 0 gets 20, and section 7 gets
    // the same 95 written to HL1Date.
    window.RegisterListHeader(1, list.header());
    QCOMPARE(list.header()->sectionSize(0), 20);
    QCOMPARE(list.header()->sectionSize(7), 95);
    list.header()->resizeSection(5, 250);
    // Saving reads the 250 dragged on section 5 back into HL1Subject.
    window.SaveWindowLayout();
    QCOMPARE(st::HL1Subject.Read(), 250);
}

void MainChromeTest::hitTestZones_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<int>("zone");
    // The 700x650 window has a 5-pixel border: x 0 to 4 is the left edge and x 5 is client, while
    // x 695 to 699 (700 - 5 onward) is the right edge.
    QTest::newRow("left edge") << QPoint(0, 100) << false << int(HitZone::Left);
    QTest::newRow("left edge inner pixel") << QPoint(4, 100) << false << int(HitZone::Left);
    QTest::newRow("just inside") << QPoint(5, 100) << false << int(HitZone::Client);
    QTest::newRow("right edge") << QPoint(695, 100) << false << int(HitZone::Right);
    QTest::newRow("right edge last pixel") << QPoint(699, 100) << false << int(HitZone::Right);
    QTest::newRow("top edge") << QPoint(300, 0) << false << int(HitZone::Top);
    QTest::newRow("bottom edge") << QPoint(300, 649) << false << int(HitZone::Bottom);
    // A point inside two bands is a corner; for example, (4,4) lies in both the left and the top
    // band.
    QTest::newRow("top-left") << QPoint(4, 4) << false << int(HitZone::TopLeft);
    QTest::newRow("top-right") << QPoint(697, 2) << false << int(HitZone::TopRight);
    QTest::newRow("bottom-left") << QPoint(1, 648) << false << int(HitZone::BottomLeft);
    QTest::newRow("bottom-right") << QPoint(699, 649) << false << int(HitZone::BottomRight);
    QTest::newRow("middle") << QPoint(350, 300) << false << int(HitZone::Client);
    // A maximised window has no resize border, so even the last pixel counts as client.
    QTest::newRow("maximised: edge is client") << QPoint(699, 100) << true << int(HitZone::Client);
}

void MainChromeTest::hitTestZones() {
    QFETCH(QPoint, point);
    QFETCH(bool, maximised);
    QFETCH(int, zone);
    QCOMPARE(int(HitTest(point, QSize(700, 650), maximised)), zone);
}

void MainChromeTest::snapping() {
    const QRect work(0, 0, 1024, 738);
    // Work area 1024x738, snap distance 30: left 25 and top 30 are both within 30 of the edges, so
    // the window jumps to (0,0).
    QCOMPARE(SnapToEdges(QRect(25, 30, 700, 650), work, 30), QPoint(0, 0));
    // Left 31 is just outside the distance and stays. The bottom at 100 + 650 = 750 lies 12 past
    // the work area's 738, so top becomes 738 - 650 = 88.
    QCOMPARE(SnapToEdges(QRect(31, 100, 700, 650), work, 30), QPoint(31, 88));
    // The right edge at 300 + 700 = 1000 is 24 short of 1024, so x becomes 1024 - 700 = 324; top
    // 31 stays.
    QCOMPARE(SnapToEdges(QRect(300, 31, 700, 400), work, 30), QPoint(324, 31));
    // Every edge is farther than 30 from the work area's edges, so the position is unchanged.
    QCOMPARE(SnapToEdges(QRect(100, 100, 700, 400), work, 30), QPoint(100, 100));
}

void MainChromeTest::aMoveByTheWindowSystemSnapsWhenItRests() {
    QWidget window;
    auto* grip = new QLabel(QStringLiteral("grip"), &window);
    grip->setGeometry(0, 0, 100, 20);
    window.setGeometry(200, 200, 300, 200);
    TplWindowMover mover(&window, 30);
    mover.AddHandle(grip);
    // Returning true tells the mover that a window system handles the drag, which is the case
    // where it snaps only once the window rests.
    mover.StartSystemMove = [](QWindow*) { return true; }; // a window manager takes it
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect work = window.screen()->availableGeometry();

    // The window system drags the window to 12 pixels from the left edge.
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(5, 5));
    // 12 pixels from the left edge is inside the 30-pixel distance, so once the movement settles
    // the window lands on the edge.
    window.move(work.left() + 12, work.top() + 100);
    QTRY_COMPARE(window.pos(), QPoint(work.left(), work.top() + 100));

    // Moves the program makes itself are left where they are.
    window.move(work.left() + 12, work.top() + 150);
    // Waiting longer than the rest delay, with 150 ms to spare, shows that no snap follows this
    // move.
    QTest::qWait(TplWindowMover::kRestMs + 150);
    QCOMPARE(window.pos(), QPoint(work.left() + 12, work.top() + 150));
}

void MainChromeTest::maximiseSavesAndRestoreReturns() {
    FixedScreen screen(Screen(1280, 1024, 1280, 994));
    TplMainChrome window;
    window.LoadWindowLayout();
    window.setGeometry(40, 50, 800, 600);
    // Maximising stores the previous 40,50 800x600 in the settings and fills the 1280x994 work
    // area, and the vertical-maximise button is disabled meanwhile.
    window.rbbMaximize1Click();
    QVERIFY(window.IsMaximised());
    QCOMPARE(window.geometry(), QRect(0, 0, 1280, 994));
    QVERIFY(!window.rbbMaximize0->isEnabled());
    QCOMPARE(st::FormLeft.Read(), 40);
    QCOMPARE(st::FormWidth.Read(), 800);
    window.rbbMaximize0Click(); // does nothing while maximised
    QCOMPARE(window.geometry(), QRect(0, 0, 1280, 994));
    // Restoring returns to the stored rectangle and enables the vertical button again.
    window.rbbMaximize2Click();
    QVERIFY(!window.IsMaximised());
    QCOMPARE(window.geometry(), QRect(40, 50, 800, 600));
    QVERIFY(window.rbbMaximize0->isEnabled());
}

void MainChromeTest::maximisedSubjectTakesTheSpareWidth_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("subject");
    // The subject column is at index 5 of 8 columns for the first two lists and at index 6 of 9
    // for interest items.
    QTest::newRow("normal results") << 0 << 8 << 5;
    QTest::newRow("market watch") << 1 << 8 << 5;
    QTest::newRow("interest items") << 2 << 9 << 6;
}

void MainChromeTest::maximisedSubjectTakesTheSpareWidth() {
    QFETCH(int, list);
    QFETCH(int, columns);
    QFETCH(int, subject);
    FixedScreen screen(Screen(1280, 1024, 1280, 994));
    TplMainChrome window;
    QStandardItemModel model(0, columns);
    auto* view = new QTreeView;
    view->setModel(&model);
    view->header()->setStretchLastSection(false); // as the result lists
    window.SetPageWidget(PageNormal, view);
    window.LoadWindowLayout();
    window.RegisterListHeader(list, view->header());
    window.setGeometry(40, 50, 720, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHeaderView* header = view->header();
    // Widening the column left of the subject checks that widths set by the user before maximising
    // survive it.
    header->resizeSection(subject - 1, 140); // dragged by the user before maximising
    QList<int> before;
    for (int c = 0; c < columns; ++c)
        before.append(header->sectionSize(c));

    // After maximising, the header must reach the viewport's width (one pixel allowed). Only the
    // subject column may grow; every other column keeps its size.
    window.rbbMaximize1Click();
    QCoreApplication::processEvents();
    const int all = header->length();
    QVERIFY2(all >= view->viewport()->width() - 1, "the list is left half blank");
    QVERIFY(header->sectionSize(subject) > before[subject]);
    for (int c = 0; c < columns; ++c)
        if (c != subject)
            QCOMPARE(header->sectionSize(c), before[c]);

    // Restoring brings back every column's width from before maximising, the subject's included,
    // and the subject stays resizable.
    window.rbbMaximize2Click();
    QCoreApplication::processEvents();
    for (int c = 0; c < columns; ++c)
        QCOMPARE(header->sectionSize(c), before[c]);
    header->resizeSection(subject, 250); // and the user can size it again
    QCOMPARE(header->sectionSize(subject), 250);
}

void MainChromeTest::verticalMaximiseOnALowWorkArea() {
    FixedScreen screen(Screen(1024, 420, 1024, 400));
    TplMainChrome window;
    window.setGeometry(30, 10, 720, 450);
    // On a work area only 400 high, vertical maximise sets y to 0 and the height to 400, keeps x
    // and width, and switches the button's tooltip.
    window.rbbMaximize0Click();
    QVERIFY(window.IsVerticallyMaximised());
    QCOMPARE(window.geometry(), QRect(30, 0, 720, 400));
    QCOMPARE(window.rbbMaximize0->toolTip(), QString("화면 세로길이 원위치"));
    // Undoing returns to y 10 but not to the old height of 450, which would not fit the 400-pixel
    // work area, and restores the first tooltip.
    window.rbbMaximize0Click();
    QVERIFY(!window.IsVerticallyMaximised());
    QCOMPARE(window.geometry(), QRect(30, 10, 720, 400)); // height kept to the work area
    QCOMPARE(window.rbbMaximize0->toolTip(), QString("화면 세로길이 최대화"));
}

void MainChromeTest::edgesResizeAndTheTopBarMoves() {
    FixedScreen screen(Screen(1280, 1024, 1280, 994));
    TplMainChrome window;
    window.setGeometry(100, 100, 700, 650);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Without a window manager the window follows the pointer itself.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(698, 300));
    QTest::mouseMove(&window, QPoint(748, 300));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(748, 300));
    QCOMPARE(window.geometry(), QRect(100, 100, 750, 650));

    // Never below the minimum size.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(300, 648));
    QTest::mouseMove(&window, QPoint(300, 100));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(300, 100));
    QCOMPARE(window.height(), 450);

    // Dragging the top bar moves the window, not while maximised.
    const QPoint grip(300, 100);
    QTest::mousePress(window.imgTopBackground, Qt::LeftButton, {}, grip);
    QTest::mouseMove(window.imgTopBackground, grip + QPoint(200, 150));
    QTest::mouseRelease(window.imgTopBackground, Qt::LeftButton, {}, grip + QPoint(200, 150));
    // The top bar drag moves the window by (200,150), from (100,100) to (300,250).
    QCOMPARE(window.pos(), QPoint(300, 250));

    // While the window is maximised, dragging the top bar changes nothing. Pressing at x 1278,
    // inside the right band of an unmaximised 1280-wide window, changes nothing either.
    window.rbbMaximize1Click();
    QTest::mousePress(window.imgTopBackground, Qt::LeftButton, {}, grip);
    QTest::mouseMove(window.imgTopBackground, grip + QPoint(50, 50));
    QTest::mouseRelease(window.imgTopBackground, Qt::LeftButton, {}, grip + QPoint(50, 50));
    QCOMPARE(window.geometry(), QRect(0, 0, 1280, 994));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(1278, 300)); // edge: no resize
    QTest::mouseMove(&window, QPoint(1200, 300));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(1200, 300));
    QCOMPARE(window.geometry(), QRect(0, 0, 1280, 994));

    // A double-click on the top bar restores.
    QTest::mouseDClick(window.imgTopBackground, Qt::LeftButton, {}, grip);
    QVERIFY(!window.IsMaximised());
}

void MainChromeTest::switchPageArrangesTheBody() {
    TplMainChrome window;
    QWidget list, watchList, interest;
    // The normal, donation and cheat pages share one list widget, while the alarm and interest
    // pages have their own.
    for (int page : {PageNormal, PageDonation, PageCheat})
        window.SetPageWidget(page, &list);
    window.SetPageWidget(PageAlarm, &watchList);
    window.SetPageWidget(PageInterest, &interest);
    window.PrepareMainWindow();
    QSignalSpy switched(&window, &TplMainChrome::pageSwitched);
    QCOMPARE(window.CurrentPage(), 0);
    QCOMPARE(window.rpnNormal->currentWidget(), &list);

    // The alarm page opens the 160-wide alarm tree, hides the search tabs and latches its own
    // button while unlatching the normal one.
    window.SwitchPage(PageAlarm);
    QCOMPARE(window.rpnAlarmTree->width(), 160);
    QVERIFY(window.rpnSearchTab->isHidden());
    QCOMPARE(window.rpnNormal->currentWidget(), &watchList);
    QVERIFY(window.rbbAlarm->IsLatched());
    QVERIFY(!window.rbbNormal->IsLatched());

    // Going to a page that shares the list collapses the tree to zero width and shows the search
    // tabs again.
    window.SwitchPage(PageCheat);
    QCOMPARE(window.rpnAlarmTree->maximumWidth(), 0);
    QVERIFY(!window.rpnSearchTab->isHidden());
    QCOMPARE(window.rpnNormal->currentWidget(), &list);
    window.SwitchPage(PageCheat); // same page: nothing happens
    // Only the two real switches emitted pageSwitched; asking for the current page again emits
    // nothing.
    QCOMPARE(switched.count(), 2);

    window.rbbNormal->click();
    QCOMPARE(window.CurrentPage(), 0);
}

void MainChromeTest::serverErrorReports_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("begins");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<bool>("logsOut");
    const QString connection =
        "펠로리 서버에 접속할 수 없습니다.\r\r잠시 후 다시 이용해 주시기 바랍니다.";
    const QString delay =
        "데이터 처리가 지연되고 있습니다.\r\r잠시 후 다시 이용해 주시기 바랍니다.";
    const QString sorry = "\r\r불편을 끼쳐드려 죄송합니다.";
    // These codes count as connection failures: the message gets the apology and a "[tID]" line
    // with the code, and the user is logged out.
    for (int code : {10038, 10051, 10053, 10054, 10061, 10065, -111, -211, -311, -511})
        QTest::addRow("connection %d", code)
            << code << connection << sorry + "\r\r[tID] " + QString::number(code) << true;
    // The delay group carries the same apology and code line but keeps the session.
    for (int code : {-121, -221, -321, -521, -1, -3, -101, -201, -301, -501, 10060, 0})
        QTest::addRow("delay %d", code)
            << code << delay << sorry + "\r\r[tID] " + QString::number(code) << false;
    // The maintenance, old-protocol and special-character messages end with the apology alone,
    // without the code line, and none of them logs out.
    QTest::newRow("daily maintenance")
        << -99 << "매일 새벽 5시부터 6시까지는\r\r펠로리 시스템 점검시간입니다." << sorry << false;
    QTest::newRow("maintenance")
        << -98 << "펠로리 시스템을 점검중입니다.\r\r잠시 후 다시 이용해 주시기 바랍니다." << sorry
        << false;
    QTest::newRow("old protocol") << -4
                                  << "더 이상 지원되지 않는 프로토콜입니다..\r\r환경설정에서 "
                                     "스마트업데이트를 해주시기 바랍니다."
                                  << sorry << false;
    QTest::newRow("special characters")
        << -2 << "현재 베타서비스 기간에는\r\r특수문자(들)의 검색이 지원되지 않습니다." << sorry
        << false;
}

void MainChromeTest::serverErrorReports() {
    QFETCH(int, code);
    QFETCH(QString, begins);
    QFETCH(QString, ends);
    QFETCH(bool, logsOut);
    const TplServerErrorReport report = ServerErrorReport(code);
    QCOMPARE(report.Message, begins + ends);
    QCOMPARE(report.LogsOut, logsOut);
}

void MainChromeTest::wmServerErrorLogsOutOnConnectionFailures_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("logsOut");
    QTest::newRow("10061 refused") << 10061 << true;
    QTest::newRow("-311 no reply") << -311 << true;
    QTest::newRow("-3") << -3 << false;
    QTest::newRow("-98") << -98 << false;
}

void MainChromeTest::wmServerErrorLogsOutOnConnectionFailures() {
    QFETCH(int, code);
    QFETCH(bool, logsOut);
    TplMainChrome window;
    window.SwitchPage(PageInterest);
    // A part appended to Parts.Steps counts LoggedOut calls, showing that a logout runs a
    // registered step exactly once.
    struct CountingPart : WindowPart {
        int LogoutSteps = 0;
        void LoggedOut() override { ++LogoutSteps; }
    } part;
    window.Parts.Steps.push_back(&part);
    const int& logoutSteps = part.LogoutSteps;
    TplSession& session = Session();
    // The session is filled in as for a logged-in member so that a logout shows in each field; the
    // interest page and the status text give the handler something to reset.
    session.LoggedIn = true;
    session.MemberID = "77";
    session.MemberEmail = "member@example.com";
    session.MemberName = "name";
    window.ShowMemberButtons(true);
    window.rfsState->setText("검색 중..");

    TplMessageBoxScript script;
    // Every code shows exactly one OK-only box with the report's text and clears the status line.
    window.WMServerError(code);
    QCOMPARE(int(script.Calls.size()), 1);
    QCOMPARE(script.Calls[0].Text, ServerErrorReport(code).Message);
    QVERIFY(!script.Calls[0].WithCancel);
    QVERIFY(window.rfsState->text().isEmpty());
    // A logout clears LoggedIn and the email, sets MemberID to "0" and keeps the name; without
    // one, the session is untouched.
    QCOMPARE(session.LoggedIn, !logsOut);
    QCOMPARE(session.MemberID, std::string(logsOut ? "0" : "77"));
    QCOMPARE(session.MemberEmail.empty(), logsOut);
    QCOMPARE(session.MemberName, std::string("name")); // logout keeps the name
    QCOMPARE(logoutSteps, logsOut ? 1 : 0);
    // Logging out also returns to page 0 and swaps the logout button for the login button.
    QCOMPARE(window.CurrentPage(), logsOut ? 0 : int(PageInterest));
    QCOMPARE(window.rbbLogin->isHidden(), !logsOut);
    QCOMPARE(window.rbbLogout->isHidden(), logsOut);
    // The handler leaves no override cursor behind.
    QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(MainChromeTest)
#include "MainChromeTest.moc"
