/*
 * Builds and drives the main window. The constructor restores the layout, creates the browser, the
 * window's own socket, the tray icon with its menu and the account-button links, builds the window
 * parts, and starts a 1 ms timer. The first tick shows the window or sends it to the tray, then
 * fetches the server address from the web host. Without an address it ends the program; with one
 * it runs each part's FirstTick, the automatic login and WindowReady in turn, then emits
 * firstTickFinished. Closing either hides to the tray, asks for confirmation, or ends the program
 * through programEnding.
 */
#include "ui/app/MainWindow.h"

#include "core/common/SettingsTable.h"
#include "core/net/TplSocket.h"
#include "platform/FileVersion.h"
#include "ui/member/MemberPart.h"
#include "ui/options/OptionsPart.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Session.h"
#include "ui/shell/Theme.h"
#include "ui/watch/WatchPart.h"
#include "ui/web/Browser.h"
#include "ui/web/HelpMenu.h"
#include "ui/web/WebPart.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace pelorin::ui {

namespace st = pelorin::settings;

namespace {

// A body longer than this after trimming is rejected as a whole, not cut short.
constexpr std::size_t kLongestAddress = 255;
const QString kTrayHint = QStringLiteral("트레이 아이콘을 더블클릭하시면 원래위치로 돌아갑니다.");

} // namespace

std::string ServerAddressFromBody(const std::string& body) {
    // Bytes are compared unsigned so that bytes of 0x80 and above, such as CP949 lead bytes, count
    // as text and not as blanks.
    auto blank = [](unsigned char c) { return c <= 0x20 || c == 0x7F; };
    std::size_t begin = 0, end = body.size();
    while (begin < end && blank(static_cast<unsigned char>(body[begin])))
        ++begin;
    while (end > begin && blank(static_cast<unsigned char>(body[end - 1])))
        --end;
    std::string address = body.substr(begin, end - begin);
    if (address.size() > kLongestAddress)
        return {};
    for (char c : address)
        if (blank(static_cast<unsigned char>(c)))
            return {};
    return address;
}

void BuildWindowParts(TplMainChrome& window, const WindowPartSet& set) {
    TplWindowParts& parts = window.Parts;
    // The order is the order of the window's steps: the categories load at
    // the first tick before the automatic login; the watch list loads before
    // the interest items on the member session's connection.
    TplSearchPart* search = set.Search ? new TplSearchPart(window) : nullptr;
    if (search)
        parts.Steps.push_back(search);
    if (set.Web)
        parts.Steps.push_back(new TplWebPart(window, search));
    // The watch part needs a search part to extend; when it is not built, the member part below
    // gets a null watch.
    TplWatchPart* watch = set.Watch && search ? new TplWatchPart(window, *search) : nullptr;
    if (watch) {
        parts.Steps.push_back(watch);
        parts.Members.push_back(watch);
    }
    if (set.Member && search) {
        auto* member = new TplMemberPart(window, *search, watch);
        parts.Steps.push_back(member);
        parts.Members.push_back(member);
        parts.Account = member;
    }
    // The options part stays out of Steps, so this window never calls its FirstTick, WindowReady
    // or SaveState.
    if (set.Options)
        parts.Options = new TplOptionsPart(window);
}

TfrmplPelorin::TfrmplPelorin(const WindowPartSet& parts) {
    // Layout, outline, link opener, status texts.
    LoadWindowLayout();
    SetRoundedRegion(this, theme::kCornerEllipse, theme::kCornerEllipse);
    VerticalRestoreTop = y();
    Browser = std::make_unique<TplBrowser>(this, Startup().IsVistaOrLater);
    SetCurrentBrowser(Browser.get());
    pumHelp = new TplHelpMenu(*this);
    PrepareMainWindow();

    TplSession& session = Session();
    session.ClientVersion = platform::GetFileVersionString(platform::RunningProgramPath());
    // Member ID "0" with LoggedIn false is the logged-out state that CompleteLogin in the login
    // dialog later replaces.
    session.MemberID = "0";
    session.LoggedIn = false;
    session.MemberEmail.clear();
    session.MemberName.clear();
    ExitRequested = false;

    // The window owns this socket; Socket is the raw pointer that parts and dialogs use through
    // the window, and the destructor clears it.
    OwnSocket = std::make_unique<net::TplSocket>(session.ClientVersion);
    Socket = OwnSocket.get();

    pumTray = new QMenu(this);
    mniOpen = pumTray->addAction(QStringLiteral("펠로리 열기(&O)..."));
    QFont bold = mniOpen->font();
    bold.setBold(true); // the default item
    mniOpen->setFont(bold);
    pumTray->addSeparator();
    mniClose = pumTray->addAction(QStringLiteral("끝내기(&X)"));
    rtiTray = new QSystemTrayIcon(Picture(QStringLiteral("app.svg")), this);
    rtiTray->setToolTip(kProgramTitle);
    rtiTray->setContextMenu(pumTray);
    rtiTray->show();
    connect(mniOpen, &QAction::triggered, this, &TfrmplPelorin::mniOpenClick);
    connect(mniClose, &QAction::triggered, this, &TfrmplPelorin::mniCloseClick);
    connect(rtiTray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) // as the icon's hint says
                    rtiTrayRestoreApp();
            });

    connect(rbbLogin, &QAbstractButton::clicked, this, &TfrmplPelorin::rbbLoginClick);
    connect(rbbJoin, &QAbstractButton::clicked, this, &TfrmplPelorin::rbbJoinClick);
    connect(rbbEdit, &QAbstractButton::clicked, this, &TfrmplPelorin::rbbEditClick);
    connect(rbbLogout, &QAbstractButton::clicked, this, &TfrmplPelorin::rbbLogoutClick);

    BuildWindowParts(*this, parts);

    // The 1 ms timer puts the server fetch and part start-up after construction, once the event
    // loop runs; tmrMainTimer stops it at once, so it does its work only once.
    tmrMain = new QTimer(this);
    tmrMain->setInterval(1);
    connect(tmrMain, &QTimer::timeout, this, &TfrmplPelorin::tmrMainTimer);
    tmrMain->start();
}

TfrmplPelorin::~TfrmplPelorin() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Once an uninstall has started, no part state or layout is saved.
    if (!Startup().UninstallStarted) {
        for (WindowPart* part : Parts.Steps)
            part->SaveState();
        // A maximised window keeps the layout saved when it was maximised.
        if (!IsMaximised())
            SaveWindowLayout();
    }
    // The browser is unregistered before the unique_ptr member destroys it.
    SetCurrentBrowser(nullptr);
    Socket = nullptr;
    QApplication::restoreOverrideCursor();
}

std::string TfrmplPelorin::FetchServerAddress() {
    const std::string url = WebHostUrl(QStringLiteral("/plupdate/server.txt")).toStdString();
    const std::string prefix = Session().ClientVersion;
    std::string body;
    bool fetched = false;
    RunWithBusyCursor([&] {
        // A separate short-lived socket is used here, so the fetch leaves the window socket's
        // ErrorCode untouched.
        net::TplSocket socket(prefix);
        fetched = socket.HttpGet(url, body, net::kConnectTimeoutMs, net::kShortReadTimeoutMs);
    });
    // A failed fetch gives empty, the same as a body that holds no usable address.
    return fetched ? ServerAddressFromBody(body) : std::string();
}

void TfrmplPelorin::tmrMainTimer() {
    // Stopped first, because the message box and the work below run events that would otherwise
    // let the timer fire again.
    tmrMain->stop();
    // With StartTray at 1 the window starts in the tray, or minimised when there is no tray;
    // otherwise it is shown with the focus in the keyword field.
    if (st::StartTray.Read() == 1) {
        HideToTray();
    } else {
        show();
        raise();
        activateWindow();
        rpnKeyword->setFocus();
    }

    Session().ServerAddress = FetchServerAddress();
    // Without a server address no part starts, and the program ends with exit code 1.
    if (Session().ServerAddress.empty()) {
        ShowMessageBox(this, QStringLiteral("펠로리 서버와 연결할 수 없습니다.\r\r"
                                            "(방화벽 환경이거나 펠로리 서버를 점검중입니다.)\r\r"
                                            "불편을 끼쳐드려 죄송합니다.\r\r"
                                            "펠로리 프로그램을 종료합니다."));
        EndProgram(1);
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Repainting first draws the window before the blocking first-tick work.
    repaint();
    // Every part uses the window's socket; the ErrorCode left after all the steps decides whether
    // the automatic login runs and whether an error is shown.
    for (WindowPart* part : Parts.Steps)
        part->FirstTick(*Socket);
    if (Socket->ErrorCode == 0 && st::AutoLogin.Read() == 1 && Parts.Account)
        Parts.Account->AutoLogin(*Socket);
    QApplication::restoreOverrideCursor();

    // In auto-run mode a server error is not reported.
    if (Socket->ErrorCode != 0 && !Startup().AutoRunMode)
        WMServerError(Socket->ErrorCode);
    // WindowReady runs even after an error, so every part completes its start-up.
    for (WindowPart* part : Parts.Steps)
        part->WindowReady();
    emit firstTickFinished();
}

void TfrmplPelorin::EndProgram(int exitCode) {
    // Ending makes closeEvent accept the next close without asking and without hiding to the tray.
    Ending = true;
    hide();
    emit programEnding(exitCode);
}

bool TfrmplPelorin::DesktopHasTray() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TfrmplPelorin::HideToTray() {
    // TrayAvailable is a replaceable function; by default it asks Qt whether the desktop has a
    // system tray.
    if (TrayAvailable()) {
        rtiTray->setToolTip(kTrayHint);
        hide();
    } else {
        showMinimized();
    }
}

void TfrmplPelorin::rtiTrayRestoreApp() {
    rtiTray->setToolTip(kProgramTitle);
    WMActivateRunning();
}

void TfrmplPelorin::WMActivateRunning() {
    // showNormal both brings back a window hidden in the tray and restores a minimised one; a
    // visible normal window is only raised.
    if (!isVisible() || isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TfrmplPelorin::mniOpenClick() {
    rtiTrayRestoreApp();
}

void TfrmplPelorin::mniCloseClick() {
    // A close from the tray menu skips hiding to the tray and goes straight to the confirmation.
    ExitRequested = true;
    close();
}

void TfrmplPelorin::rbbCloseClick() {
    // The window's own close button leaves ExitRequested false, so with ExitTray at 1 the window
    // hides instead of ending.
    ExitRequested = false;
    close();
}

void TfrmplPelorin::closeEvent(QCloseEvent* event) {
    if (Ending) {
        event->accept();
        return;
    }
    // Without a tray there is nothing to hide to: the close ends the program
    // as it does with ExitTray 0.
    if (!ExitRequested && st::ExitTray.Read() == 1 && TrayAvailable()) {
        event->ignore();
        HideToTray();
        return;
    }
    // Cancel keeps the program running; any other answer accepts the close and ends with code 0.
    if (ShowMessageBox(this, QStringLiteral("프로그램을 종료하시겠습니까?"), kProgramTitle, true) ==
        TplDialog::ResultCancel) {
        event->ignore();
        return;
    }
    event->accept();
    EndProgram(0);
}

void TfrmplPelorin::changeEvent(QEvent* event) {
    TplMainChrome::changeEvent(event);
    // Minimising turns the tray tooltip into the double-click hint; any other state change puts
    // the program title back.
    if (event->type() == QEvent::WindowStateChange)
        rtiTray->setToolTip(isMinimized() ? kTrayHint : kProgramTitle);
}

void TfrmplPelorin::RunAccountDialog(int mode, QWidget* button) {
    if (!Parts.Account)
        return;
    // The button stays disabled while the dialog is open, so a second click cannot open another
    // one.
    button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool accepted = Parts.Account->ShowAccountDialog(mode);
    // Mode 2, which the edit button passes, changes an account that is already logged in, so no
    // new member session starts.
    if (accepted && mode != 2)
        Parts.Account->StartMemberSession();
    QApplication::restoreOverrideCursor();
    button->setEnabled(true);
}

void TfrmplPelorin::rbbLoginClick() {
    // The login button's Tag holds the mode the dialog opens in.
    RunAccountDialog(rbbLogin->Tag, rbbLogin);
}

void TfrmplPelorin::rbbJoinClick() {
    RunAccountDialog(1, rbbJoin);
}

void TfrmplPelorin::rbbEditClick() {
    RunAccountDialog(2, rbbEdit);
}

void TfrmplPelorin::rbbLogoutClick() {
    // Any answer other than Cancel logs out.
    if (ShowMessageBox(this, QStringLiteral("로그아웃하시겠습니까?"), kProgramTitle, true) !=
        TplDialog::ResultCancel)
        Logout();
}

} // namespace pelorin::ui
