/*
 * Tests the main window's first tick and life cycle against a local test web host or a pelorind
 * fixture process: learning the server address, ending with the no-server message when no address
 * can be had, the order of other parts' steps, closing to the tray or asking, storing the layout,
 * a second start bringing the window back, and dialog captions. Each test gets its own
 * TempEnvironment and a fixed 1280 by 1024 screen whose work area is 994 rows high.
 * TplMessageBoxScript records every message box in Calls and answers them in the order given.
 */
#include "ui/app/MainWindow.h"

#include "core/common/SettingsTable.h"
#include "core/net/TplSocket.h"
#include "pelorin/version.h"
#include "platform/SingleInstance.h"
#include "platform/TempEnvironment.h"
#include "support/PelorindFixture.h"
#include "support/TestWebHost.h"
#include "ui/member/LoginDialog.h"
#include "ui/options/ConfigDialog.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/Session.h"
#include "ui/shell/Splash.h"
#include "ui/update/SmartUpdateWindow.h"
#include "ui/watch/AlarmMsg.h"
#include "ui/watch/Popup.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QtTest>
#include <gtest/gtest.h>

using namespace pelorin::ui;
namespace st = pelorin::settings;

namespace {

// Compared whole against the one box shown when the address cannot be learned, so a change to the
// text must be made here too.
const QString kNoServerMessage = "펠로리 서버와 연결할 수 없습니다.\r\r"
                                 "(방화벽 환경이거나 펠로리 서버를 점검중입니다.)\r\r"
                                 "불편을 끼쳐드려 죄송합니다.\r\r펠로리 프로그램을 종료합니다.";

// A part that writes down the window's steps as they reach it; its
// category load leaves CategoryError on the window's connection.
class RecordingPart final : public WindowPart, public AccountCommands {
public:
    // categoryError is written onto the window's connection during FirstTick, standing for a
    // category load that ended with that code.
    RecordingPart(QStringList& steps, int categoryError)
        : Steps(steps), CategoryError(categoryError) {}
    // Must be called before the first tick, or the window never calls this part's steps.
    void JoinWindow(TplMainChrome& window) {
        Steps << "install";
        window.Parts.Steps.push_back(this);
        window.Parts.Account = this;
    }
    void FirstTick(pelorin::net::TplSocket& socket) override {
        Steps << "categories";
        socket.ErrorCode = CategoryError;
    }
    void WindowReady() override { Steps << "notice"; }
    // Only records; a missing "autologin" in the steps shows the automatic login was skipped.
    void AutoLogin(pelorin::net::TplSocket&) override { Steps << "autologin"; }
    bool ShowAccountDialog(int) override { return false; }
    void StartMemberSession() override {}

private:
    QStringList& Steps;
    int CategoryError;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Startup is reset so no test sees state a previous test left behind.
        Startup() = TplStartup{};
        SetScreenGeometryProvider([] {
            return ScreenGeometry{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 994),
                                  QRect(0, 0, 1280, 1024)};
        });
    }
    void TearDown() override {
        // Cleared so the next test does not reach this test's host.
        SetScreenGeometryProvider({});
        SetWebHostAddress({});
    }

    // Runs the window's first tick to its end (or to the program's end).
    static bool RunFirstTick(TfrmplPelorin& window) {
        // Both spies exist before waiting, so either signal ends the wait; false after 20 seconds
        // without one.
        QSignalSpy finished(&window, &TfrmplPelorin::firstTickFinished);
        QSignalSpy ending(&window, &TfrmplPelorin::programEnding);
        return QTest::qWaitFor([&] { return finished.count() + ending.count() > 0; }, 20000);
    }

    // A member, so it is torn down after TearDown for each test.
    pelorin::test::TempEnvironment Env;
};

} // namespace

TEST_F(MainWindowTest, FirstTickLearnsTheServerAddressFromPelorind) {
    pelorin::test::PelorindProcess::Options options;
    options.listings = 50;
    pelorin::test::PelorindProcess server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The window reads the server address from the fixture's web host.
    SetWebHostAddress(QString::fromStdString(server.webHostUrl));

    TplMessageBoxScript script;
    TfrmplPelorin window;
    // These hold before the first tick has run.
    EXPECT_EQ(Session().ClientVersion, PELORIN_VERSION);
    EXPECT_EQ(Session().MemberID, "0");
    EXPECT_FALSE(Session().LoggedIn);
    ASSERT_TRUE(RunFirstTick(window));
    EXPECT_EQ(Session().ServerAddress, server.host);
    EXPECT_TRUE(script.Calls.empty());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.IsEnding());
}

TEST_F(MainWindowTest, AnUnusableAddressEndsTheProgramWithTheMessage) {
    // Listening on port 0 gets a free port; closing it again leaves an address where nobody
    // answers.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString closedUrl = QString("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    const struct {
        const char* what;
        QByteArray body; // null: nobody listens
    } cases[] = {
        {"nobody listens", QByteArray()},
        {"empty body", QByteArray("")},
        {"blank body", QByteArray(" \r\n")},
        {"an error page", QByteArray("<html>\n<body>oops</body>\n</html>")},
    };
    for (const auto& c : cases) {
        std::unique_ptr<pelorin::test::TestWebHost> host;
        // Every case but the first serves its body at the server-address path.
        if (!c.body.isNull())
            host = std::make_unique<pelorin::test::TestWebHost>("/plupdate/server.txt",
                                                                c.body.toStdString());
        SetWebHostAddress(host ? QString::fromStdString(host->Url()) : closedUrl);
        TplMessageBoxScript script;
        TfrmplPelorin window;
        QSignalSpy ending(&window, &TfrmplPelorin::programEnding);
        ASSERT_TRUE(RunFirstTick(window)) << c.what;
        ASSERT_EQ(ending.count(), 1) << c.what;
        // The program ends with code 1 in every case.
        EXPECT_EQ(ending[0][0].toInt(), 1);
        ASSERT_EQ(script.Calls.size(), 1u) << c.what;
        EXPECT_EQ(script.Calls[0].Text, kNoServerMessage);
        EXPECT_TRUE(window.IsEnding());
        EXPECT_TRUE(Session().ServerAddress.empty());
    }
}

TEST_F(MainWindowTest, TheAddressIsTrimmedAndStepsOfOtherPartsRunInOrder) {
    // The trailing line break is trimmed off the address.
    pelorin::test::TestWebHost host("/plupdate/server.txt", "10.1.2.3\r\n");
    SetWebHostAddress(QString::fromStdString(host.Url()));
    QStringList steps;
    RecordingPart part(steps, 10061); // the category load could not connect
    TfrmplPelorin window;
    part.JoinWindow(window);
    // Automatic login is switched on and the session marked as logged in, so both the skipped
    // login and the logout can be seen.
    st::AutoLogin.Write(1);
    Session().LoggedIn = true;
    TplMessageBoxScript script;
    ASSERT_TRUE(RunFirstTick(window));
    EXPECT_EQ(Session().ServerAddress, "10.1.2.3");
    // The failed category load keeps the automatic login from running and is
    // reported at the end of the tick, with a logout.
    EXPECT_EQ(steps, QStringList({"install", "categories", "notice"}));
    ASSERT_EQ(script.Calls.size(), 1u);
    // The box ends with the category load's error code.
    EXPECT_TRUE(script.Calls[0].Text.endsWith("[tID] 10061"));
    EXPECT_FALSE(Session().LoggedIn);
}

TEST_F(MainWindowTest, StartedByTheDesktopSessionNoErrorIsShown) {
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    SetWebHostAddress(QString::fromStdString(host.Url()));
    // Started in autorun mode with StartTray set, the failed category load shows no box.
    Startup().AutoRunMode = true;
    st::StartTray.Write(1);
    QStringList steps;
    RecordingPart part(steps, -111);
    TfrmplPelorin window;
    part.JoinWindow(window);
    TplMessageBoxScript script;
    ASSERT_TRUE(RunFirstTick(window));
    EXPECT_TRUE(script.Calls.empty());
    // StartTray: the window stays out of sight (minimised where there is no tray).
    EXPECT_TRUE(!window.isVisible() || window.isMinimized());
}

TEST_F(MainWindowTest, ClosingHidesToTheTrayUnlessTheTrayMenuAsksToEnd) {
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    SetWebHostAddress(QString::fromStdString(host.Url()));
    TfrmplPelorin window;
    // The tray is declared present so the test does not depend on the desktop.
    window.TrayAvailable = [] { return true; };
    ASSERT_TRUE(RunFirstTick(window));
    QSignalSpy ending(&window, &TfrmplPelorin::programEnding);
    // The first box is answered with 2 (Cancel) and the second with 1 (OK).
    TplMessageBoxScript script({2, 1});

    window.rbbCloseClick(); // ExitTray is 1 by default: to the tray, no question
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(script.Calls.empty());
    // The icon's hint promises a double-click; a single click leaves it be.
    emit window.rtiTray->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window.isVisible());
    emit window.rtiTray->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    window.mniCloseClick(); // asks; Cancel keeps the window and ExitRequested
    ASSERT_EQ(script.Calls.size(), 1u);
    EXPECT_EQ(script.Calls[0].Text, "프로그램을 종료하시겠습니까?");
    EXPECT_TRUE(script.Calls[0].WithCancel);
    EXPECT_TRUE(window.ExitRequested);
    EXPECT_EQ(ending.count(), 0);

    window.close(); // a later close asks again instead of hiding; OK ends
    ASSERT_EQ(script.Calls.size(), 2u);
    ASSERT_EQ(ending.count(), 1);
    EXPECT_EQ(ending[0][0].toInt(), 0);
}

TEST_F(MainWindowTest, ExitTrayOffAsksAtEveryClose) {
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    SetWebHostAddress(QString::fromStdString(host.Url()));
    st::ExitTray.Write(0);
    TfrmplPelorin window;
    ASSERT_TRUE(RunFirstTick(window));
    TplMessageBoxScript script({2});
    window.rbbCloseClick();
    EXPECT_EQ(script.Calls.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.IsEnding());
}

// What the window's own close button does, by the ExitTray setting and
// whether the desktop has a tray: hide to the tray without a question, or
// ask and end the program (code 0) on OK.
TEST_F(MainWindowTest, CloseButtonByExitTrayAndTray) {
    struct Case {
        int exitTray;
        bool tray;
        bool asks;
    };
    const Case cases[] = {
        {1, true, false}, // to the tray
        {1, false, true}, // no tray to hide to: ends as with ExitTray 0
        {0, true, true},
        {0, false, true},
    };
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    SetWebHostAddress(QString::fromStdString(host.Url()));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ExitTray " << c.exitTray << ", tray " << c.tray);
        st::ExitTray.Write(c.exitTray);
        TfrmplPelorin window;
        // Captured by reference; the window does not outlive this pass of the loop.
        window.TrayAvailable = [&] { return c.tray; };
        ASSERT_TRUE(RunFirstTick(window));
        QSignalSpy ending(&window, &TfrmplPelorin::programEnding);
        // Answers OK when the close asks.
        TplMessageBoxScript script({1});
        window.rbbCloseClick();
        if (c.asks) {
            ASSERT_EQ(script.Calls.size(), 1u);
            EXPECT_EQ(script.Calls[0].Text, "프로그램을 종료하시겠습니까?");
            ASSERT_EQ(ending.count(), 1);
            EXPECT_EQ(ending[0][0].toInt(), 0);
            EXPECT_TRUE(window.IsEnding());
        } else {
            EXPECT_TRUE(script.Calls.empty());
            EXPECT_EQ(ending.count(), 0);
            EXPECT_FALSE(window.isVisible());
        }
    }
}

TEST_F(MainWindowTest, LayoutSurvivesARestart) {
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    SetWebHostAddress(QString::fromStdString(host.Url()));
    {
        TfrmplPelorin window;
        window.setGeometry(60, 70, 820, 610);
        window.rbbMaximize1Click(); // saves first
        window.setGeometry(0, 0, 1280, 994);
    } // destroyed while maximised: the maximised size is not stored
    {
        TfrmplPelorin window;
        EXPECT_EQ(window.geometry(), QRect(60, 70, 820, 610));
        window.move(-50, -20);
    } // destroyed normal: negative position stored as 0
    // 9 is only the default for a missing value; reading 0 shows the window stored 0.
    EXPECT_EQ(st::FormLeft.Read(9), 0);
    EXPECT_EQ(st::FormTop.Read(9), 0);
    {
        // A stored negative left edge is read back as 0 when the window opens.
        st::FormLeft.Write(-50);
        TfrmplPelorin window;
        EXPECT_EQ(window.x(), 0);
        // While uninstalling, destroying the window writes nothing, so -50 stays.
        Startup().UninstallStarted = true;
        window.move(300, 300);
    } // uninstalling: nothing is written
    EXPECT_EQ(st::FormLeft.Read(9), -50);
}

TEST_F(MainWindowTest, ASecondStartBringsTheHiddenWindowBack) {
    pelorin::test::TestWebHost host("/plupdate/server.txt", "127.0.0.1");
    SetWebHostAddress(QString::fromStdString(host.Url()));
    TfrmplPelorin window;
    ASSERT_TRUE(RunFirstTick(window));
    // The first instance holds the name, and its activateRequested is wired to the window.
    pelorin::platform::TplSingleInstance first("MUTEX_WINDOW_TEST");
    ASSERT_TRUE(first.TryAcquire());
    QObject::connect(&first, &pelorin::platform::TplSingleInstance::activateRequested, &window,
                     &TfrmplPelorin::WMActivateRunning);
    window.HideToTray();
    ASSERT_TRUE(!window.isVisible() || window.isMinimized());

    pelorin::platform::TplSingleInstance second("MUTEX_WINDOW_TEST");
    // The second start fails to take the name; the wait below expects that to bring the hidden
    // window back within 5 seconds.
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && !window.isMinimized(); }, 5000));
}

// Each window names itself in the desktop's window list instead of being
// listed under the program's name.
TEST_F(MainWindowTest, EveryDialogHasItsOwnCaption) {
    auto login = [](int mode) {
        // The login dialog's caption depends only on its mode.
        return [mode] { return std::make_unique<TfrmLogin>(nullptr, nullptr, mode); };
    };
    auto message = [](QString title) {
        // An empty title gives the default caption.
        return [title] {
            auto box = std::make_unique<TfrmMsg>(nullptr);
            box->SetMessage(QStringLiteral("a"), title, false);
            return box;
        };
    };
    const struct {
        std::function<std::unique_ptr<QWidget>()> make;
        QString caption;
    } cases[] = {
        {login(TfrmLogin::ModeLogin), QStringLiteral("로그인")},
        {login(TfrmLogin::ModeJoin), QStringLiteral("아이디 만들기")},
        {login(TfrmLogin::ModeEdit), QStringLiteral("비밀번호, 이름 수정")},
        {message({}), QStringLiteral("펠로리")},
        {message(QStringLiteral("확인")), QStringLiteral("확인")},
        {[] { return std::make_unique<TfrmAlarmMsg>(nullptr); },
         QStringLiteral("펠로리 장터감시 TIP")},
        {[] { return std::make_unique<TfrmConfig>(nullptr); }, QStringLiteral("환경설정")},
        {[] { return std::make_unique<TfrmplSmartUpdate>(nullptr); },
         QStringLiteral("펠로리 스마트업데이트")},
        {[] { return std::make_unique<TfrmSplash>(nullptr, QStringLiteral("http://h/")); },
         QStringLiteral("펠로리 정보")},
        {[] { return std::make_unique<TfrmPopup>(nullptr); }, QStringLiteral("펠로리 장터감시")},
    };
    for (const auto& c : cases) {
        // Each dialog is made and destroyed within its own case.
        const std::unique_ptr<QWidget> window = c.make();
        EXPECT_EQ(window->windowTitle(), c.caption);
    }
}

TEST(ServerAddressBody, OnlyOneTokenIsAnAddress) {
    // One token around surrounding whitespace is the address; nothing, two tokens, a line break
    // inside, or a name of 300 characters give an empty address.
    EXPECT_EQ(ServerAddressFromBody("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ServerAddressFromBody("  pelorin.example\r\n"), "pelorin.example");
    EXPECT_EQ(ServerAddressFromBody("\n\n"), "");
    EXPECT_EQ(ServerAddressFromBody("a b"), "");
    EXPECT_EQ(ServerAddressFromBody("host\nInjected: 1"), "");
    EXPECT_EQ(ServerAddressFromBody(std::string(300, 'a')), "");
}
