/*
 * Checks how TplBrowser turns the stored WBType setting and the vista flag into a desktop open, a
 * started browser program, or nothing at all. Launchers record or refuse each start instead of
 * running anything. Each test replaces the lookups for the browser program and the desktop opener
 * with lambdas, and TplMessageBoxScript captures message boxes so their text and buttons can be
 * compared. Tests that go through the free OpenURL, the help menu or the main chrome's button
 * first install the browser with SetCurrentBrowser and clear it afterwards. A fresh
 * TempEnvironment is made before each test and dropped after it.
 */
#include "ui/web/Browser.h"

#include "core/common/SettingsTable.h"
#include "platform/TempEnvironment.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Session.h"
#include "ui/web/HelpMenu.h"

#include <QtTest>

using namespace pelorin::ui;

namespace {

// Records what would have been started instead of starting it.
class RecordingLauncher : public TplUrlLauncher {
public:
    // Each call is stored as "desktop " plus the URL and reports success, so tests can compare the
    // exact sequence of opens.
    bool OpenWithDesktop(const QString& url) override {
        Calls << "desktop " + url;
        return true;
    }
    // Arguments are joined with '|' so a row can tell one argument from several; the modes table
    // expects the URL alone after the program path.
    bool StartProgram(const QString& program, const QStringList& arguments) override {
        Calls << "program " + program + " " + arguments.join('|');
        return true;
    }
    QStringList Calls;
};

// A desktop where no browser can be started.
class FailingLauncher : public TplUrlLauncher {
public:
    // Both routes report failure, which drives the browser into its error messages.
    bool OpenWithDesktop(const QString&) override { return false; }
    bool StartProgram(const QString&, const QStringList&) override { return false; }
};

// What this desktop says is missing.
const QString kNoOpener = "웹 페이지를 여는 프로그램 xdg-open을 찾을 수 없습니다.\r\r"
                          "xdg-utils를 설치하신 후 다시 이용해 주시기 바랍니다.";
const QString kNoDefaultBrowser = "기본 웹 브라우저가 설정되어 있지 않습니다.\r\r"
                                  "데스크톱 설정에서 기본 웹 브라우저를 정하신 후 다시 "
                                  "이용해 주시기 바랍니다.";
const QString kNotStarted =
    "기본 웹 브라우저를 시작할 수 없습니다.\r\r잠시 후 다시 이용해 주시기 바랍니다.";

// Turns a row's bool into the path a lookup returns, or into an empty string, which the browser
// reads as not found.
QString Found(bool found, const char* path) {
    return found ? QString(path) : QString();
}

} // namespace

class BrowserTest : public QObject {
    Q_OBJECT
private slots:
    // A fresh temporary environment per test keeps settings such as WBType, written by one test,
    // from reaching the next.
    void init() { Env = std::make_unique<pelorin::test::TempEnvironment>(); }
    void cleanup() { Env.reset(); }
    void modes_data();
    void modes();
    void noBrowserProgramIsReported();
    void aBrowserThatCannotStartIsReported_data();
    void aBrowserThatCannotStartIsReported();
    void webSearchWithoutABrowserSaysSo();
    void helpMenuPopsUpWhereTheButtonWentDown();
    void helpMenuOpensTheWebHostPages();

private:
    std::unique_ptr<pelorin::test::TempEnvironment> Env;
};

void BrowserTest::modes_data() {
    QTest::addColumn<bool>("vista");
    QTest::addColumn<int>("wbType"); // -1: not stored
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("calls");
    // The same URL serves every row except the two that check blank and padded input.
    const QString u = "http://example.invalid/item?id=1";
    QTest::newRow("absent: desktop") << false << -1 << u << QStringList{"desktop " + u};
    QTest::newRow("0: desktop") << false << 0 << u << QStringList{"desktop " + u};
    QTest::newRow("1: desktop link") << false << 1 << u << QStringList{"desktop " + u};
    QTest::newRow("2: browser program, url only")
        << false << 2 << u << QStringList{"program /usr/bin/fake-browser " + u};
    // WBType 3 leaves the URL unopened and shows no message.
    QTest::newRow("3 opens nothing") << false << 3 << u << QStringList{};
    // With the vista flag set, WBType 2 is not honoured and the desktop route is taken.
    QTest::newRow("vista ignores 2") << true << 2 << u << QStringList{"desktop " + u};
    // A URL of blanks only is empty after trimming, so nothing is started.
    QTest::newRow("blanks only") << false << 0 << " \t\r\n " << QStringList{};
    QTest::newRow("trimmed") << false << 0 << "  " + u + "\r\n" << QStringList{"desktop " + u};
}

void BrowserTest::modes() {
    QFETCH(bool, vista);
    QFETCH(int, wbType);
    QFETCH(QString, url);
    QFETCH(QStringList, calls);
    // A negative wbType skips the write, so the "absent" row sees no stored value.
    if (wbType >= 0)
        pelorin::settings::WBType.Write(wbType);
    auto launcher = std::make_shared<RecordingLauncher>();
    TplBrowser browser(nullptr, vista, launcher);
    // The lookup is replaced so the rows do not depend on what is installed on the machine running
    // the test.
    browser.FindBrowserProgram = [] { return QString("/usr/bin/fake-browser"); };
    TplMessageBoxScript script;
    browser.OpenURL(url);
    QCOMPARE(launcher->Calls, calls);
    // No row in this table shows a message box, not even the rows that open nothing.
    QVERIFY(script.Calls.empty());
}

void BrowserTest::noBrowserProgramIsReported() {
    auto launcher = std::make_shared<RecordingLauncher>();
    TplBrowser browser(nullptr, false, launcher);
    browser.FindBrowserProgram = [] { return QString(); };
    TplMessageBoxScript script;
    // With no browser program found, the call fails before any launcher is tried, shows one box
    // with the no-default-browser text and records no call.
    QVERIFY(!browser.OpenWithDefaultBrowser("http://example.invalid/"));
    QCOMPARE(int(script.Calls.size()), 1);
    QCOMPARE(script.Calls[0].Text, kNoDefaultBrowser);
    QVERIFY(launcher->Calls.isEmpty());

    // The current opener serves every part of the program.
    SetCurrentBrowser(&browser);
    // WBType 0 sends the free OpenURL to the desktop route of the browser just made current.
    pelorin::settings::WBType.Write(0);
    OpenURL("http://example.invalid/a");
    SetCurrentBrowser(nullptr);
    OpenURL("http://example.invalid/b"); // no opener: nothing
    QCOMPARE(launcher->Calls, QStringList{"desktop http://example.invalid/a"});
}

void BrowserTest::aBrowserThatCannotStartIsReported_data() {
    QTest::addColumn<bool>("vista");
    QTest::addColumn<int>("wbType");
    QTest::addColumn<bool>("opener");  // xdg-open installed
    QTest::addColumn<bool>("program"); // a default browser set
    QTest::addColumn<QString>("message");
    // On the desktop route (WBType 0 or 1), the opener lookup is checked first, then the browser
    // program, and only then the start. With WBType 2 only the program lookup counts, and the
    // vista flag turns 2 back into the desktop route.
    QTest::newRow("desktop, no xdg-open") << false << 0 << false << true << kNoOpener;
    QTest::newRow("desktop, no default browser")
        << false << 0 << true << false << kNoDefaultBrowser;
    QTest::newRow("desktop, browser does not start") << false << 0 << true << true << kNotStarted;
    QTest::newRow("desktop link, no xdg-open") << false << 1 << false << false << kNoOpener;
    QTest::newRow("program, none set") << false << 2 << false << false << kNoDefaultBrowser;
    QTest::newRow("program does not start") << false << 2 << false << true << kNotStarted;
    QTest::newRow("vista, no xdg-open") << true << 2 << false << true << kNoOpener;
}

void BrowserTest::aBrowserThatCannotStartIsReported() {
    QFETCH(bool, vista);
    QFETCH(int, wbType);
    QFETCH(bool, opener);
    QFETCH(bool, program);
    QFETCH(QString, message);
    pelorin::settings::WBType.Write(wbType);
    TplBrowser browser(nullptr, vista, std::make_shared<FailingLauncher>());
    browser.FindBrowserProgram = [program] { return Found(program, "/usr/bin/fake-browser"); };
    browser.FindDesktopOpener = [opener] { return Found(opener, "/usr/bin/xdg-open"); };
    TplMessageBoxScript script;
    // Because the last check finds no override cursor after the callers restore theirs, the
    // browser must leave none of its own behind.
    QApplication::setOverrideCursor(Qt::WaitCursor); // as the callers do
    browser.OpenURL("http://example.invalid/item");
    QApplication::restoreOverrideCursor();
    QCOMPARE(int(script.Calls.size()), 1);
    QCOMPARE(script.Calls[0].Text, message);
    // Failures are reported with an OK-only box, never with a cancel button.
    QVERIFY(!script.Calls[0].WithCancel);
    QVERIFY(!QApplication::overrideCursor()); // the callers' cursor is left as it was
}

void BrowserTest::webSearchWithoutABrowserSaysSo() {
    TplMainChrome window;
    // The vista flag and an empty opener lookup send both the web-search button and the first help
    // item down the desktop route, and both fail.
    TplBrowser browser(&window, true, std::make_shared<FailingLauncher>());
    browser.FindDesktopOpener = [] { return QString(); };
    SetCurrentBrowser(&browser);
    TplHelpMenu menu(window);
    TplMessageBoxScript script;
    window.rbbGirmsin->click();
    menu.H1->trigger();
    SetCurrentBrowser(nullptr);
    // One box per attempt: the button click and the help item each report once.
    QCOMPARE(int(script.Calls.size()), 2);
    QCOMPARE(script.Calls[0].Text, kNoOpener);
    QVERIFY(!QApplication::overrideCursor());
}

void BrowserTest::helpMenuPopsUpWhereTheButtonWentDown() {
    TplMainChrome window;
    window.setGeometry(50, 40, 700, 500);
    TplHelpMenu menu(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The pointer is moved away so the test shows the menu is placed from the press position, not
    // from where the pointer is when the menu opens.
    QCursor::setPos(5, 5); // the pointer has moved on since
    const QPoint down(3, 4);
    QTest::mousePress(window.rbbHelp, Qt::LeftButton, {}, down);
    // The release happens at a different point; the menu still uses the press point.
    QTest::mouseRelease(window.rbbHelp, Qt::LeftButton, {}, QPoint(12, 12));
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(menu.pos(), window.rbbHelp->mapToGlobal(down));
    menu.hide();

    // From the keyboard: below the button.
    window.rbbHelp->click();
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(menu.pos(), window.rbbHelp->mapToGlobal(window.rbbHelp->rect().bottomLeft()));
    menu.hide();
}

void BrowserTest::helpMenuOpensTheWebHostPages() {
    // The host has a trailing slash, yet the expected URLs show the paths joined without a doubled
    // slash, and the web-search button opens the host root.
    SetWebHostAddress("http://host.example:8080/");
    TplMainChrome window;
    auto launcher = std::make_shared<RecordingLauncher>();
    TplBrowser browser(&window, true, launcher);
    SetCurrentBrowser(&browser);
    TplHelpMenu menu(window);
    const QList<QAction*> items = menu.actions();
    QCOMPARE(items.size(), 7); // H1, separator, N7, N8, N10, separator, about
    QCOMPARE(items[0], menu.H1);
    QVERIFY(items[1]->isSeparator() && items[5]->isSeparator());
    QCOMPARE(items[6], menu.mnuAbout);
    // Triggered in menu order, so the recorded calls follow the order of the expected list below.
    for (QAction* item : {menu.H1, menu.N7, menu.N8, menu.N10})
        item->trigger();
    window.rbbGirmsin->click();
    SetCurrentBrowser(nullptr);
    // Clearing the host and the current browser keeps them from leaking into later tests.
    SetWebHostAddress({});
    const QString host = "desktop http://host.example:8080";
    QCOMPARE(launcher->Calls,
             QStringList({host + "/pelorin_manual", host + "/pelorin_qna", host + "/user_review",
                          host + "/site_request", host + "/"}));
}

QTEST_MAIN(BrowserTest)
#include "BrowserTest.moc"
