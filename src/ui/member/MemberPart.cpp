// The member side of the main window: automatic login, the account dialog,
// the member session and logout, the assigned-market search box.
#include "ui/member/MemberPart.h"

#include "core/member/Account.h"
#include "core/member/LoginSettings.h"
#include "core/member/MemberExchange.h"
#include "core/net/TplSocket.h"
#include "ui/member/LoginDialog.h"
#include "ui/member/MarketListPage.h"
#include "ui/options/ConfigDialog.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace pelorin::ui {

namespace {

// Of looks for this name among the window's direct children.
const char* const kPartName = "TplMemberPart";

// Shown when no stored login can be read.
const QString kAutoLoginCancelled =
    QStringLiteral("자동 로그인이 취소되었습니다.\r\r로그인 계정을 확인해 주시기 바랍니다.");
// Shown when the server refuses the stored login or the reply gives no name.
const QString kAutoLoginFailed =
    QStringLiteral("자동 로그인을 실패하였습니다.\r\r로그인 계정을 확인해 주시기 바랍니다.");

} // namespace

// The part is a QObject child of the window, so the window destroys it.
TplMemberPart::TplMemberPart(TplMainChrome& window, TplSearchPart& search, WatchSelection* watch)
    : QObject(&window), Window(window), Search(search), Watch(watch) {
    setObjectName(QString::fromLatin1(kPartName));
    BuildInterestPage();
    AddMenuItems();
    connect(&Search, &TplSearchPart::assignedMarketClicked, this,
            &TplMemberPart::rcbAssignedMarketClick);
    // Registers this part as a start step; its BeforeSearch override runs
    // CheckAssignedMarketSearch.
    Search.AddStartSteps(this);
    // The options dialog's market pages.
    TplMainChrome* owner = &window;
    // The factories capture the window, not this part, and pass a null socket, so each page opens
    // its own connection. The destructor clears both factories.
    ConfigSeams().AssignedMarketPage = [owner](QWidget* parent) {
        return new TplAssignedMarketPage(owner, nullptr, parent);
    };
    ConfigSeams().ExceptMarketPage = [owner](QWidget* parent) {
        return new TplExceptMarketPage(owner, nullptr, parent);
    };
}

TplMemberPart::~TplMemberPart() {
    // The options dialog's market pages talk through this window.
    ConfigSeams().AssignedMarketPage = nullptr;
    ConfigSeams().ExceptMarketPage = nullptr;
}

// Returns null when no direct child has kPartName.
TplMemberPart* TplMemberPart::Of(const TplMainChrome& window) {
    return window.findChild<TplMemberPart*>(QString::fromLatin1(kPartName),
                                            Qt::FindDirectChildrenOnly);
}

// Whether a member is logged in is read from the session afterwards, not from the handler.
bool TplMemberPart::RequestLogin() {
    Window.rbbLogin->Tag = 0;
    Window.rbbLoginClick();
    return Session().LoggedIn;
}

void TplMemberPart::AutoLogin(net::TplSocket& socket) {
    const auto stored = member::ReadStoredLogin();
    if (!stored) {
        Window.rfsState->clear();
        member::CancelAutoLogin();
        ShowMessageBox(&Window, kAutoLoginCancelled);
        return;
    }
    Window.rfsState->setText(QStringLiteral("자동 로그인 중입니다.."));
    // repaint paints the status now; the login below blocks, and a plain setText would wait for
    // the event loop.
    Window.rfsState->repaint();
    const std::string server = Session().ServerAddress;
    member::LoginResult r;
    RunWithBusyCursor(
        [&] { r = member::SendLogin(socket, server, stored->Email, stored->Password); });
    TplSession& session = Session();
    switch (r.Status) {
    // Only this case sets LoggedIn and starts the member session.
    case member::LoginStatus::Accepted:
        session.MemberID = r.MemberID;
        session.MemberName = r.MemberName;
        session.LoggedIn = true;
        session.MemberEmail = stored->Email;
        StartMemberSession();
        // The session reported its own failure: the tick must not again.
        socket.ErrorCode = 0;
        Window.rfsState->clear();
        return;
    case member::LoginStatus::Refused:
    case member::LoginStatus::NoName:
        // A failed automatic login is not tried again at the next start.
        session.MemberID = r.MemberID;
        session.MemberName = r.MemberName;
        member::CancelAutoLogin();
        Window.rfsState->clear();
        ShowMessageBox(&Window, kAutoLoginFailed);
        return;
    // The status text set above is left in place, and so is the socket's error code.
    case member::LoginStatus::Failed:
        // The tick reports a code; a failure that left none shows nothing.
        return;
    }
}

// In edit mode the email and name fields are filled from the session, converted from CP949.
// Returns true only for ResultOk.
bool TplMemberPart::ShowAccountDialog(int mode) {
    TfrmLogin dialog(&Window, &Window, mode);
    if (mode == TfrmLogin::ModeEdit) {
        dialog.retEmail->setText(FromCp949(Session().MemberEmail));
        dialog.retName->setText(FromCp949(Session().MemberName));
    }
    // The callers show the busy cursor; typing wants the normal one.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = dialog.exec();
    QApplication::restoreOverrideCursor();
    return result == TplDialog::ResultOk;
}

// Sets the account label and member buttons, then empties every member-data part before anything
// is loaded, so a failed connect leaves them empty. Example with parts A and B: A succeeds, B
// leaves code 5, and CL06 leaves code 7. Code 5 is reported, and no part receives
// MemberDataLoaded.
void TplMemberPart::StartMemberSession() {
    const TplSession& session = Session();
    Window.rlbEmail->setText(FromCp949(session.MemberEmail) + QStringLiteral("님"));
    Window.ShowMemberButtons(true);
    Window.repaint();
    // The wait cursor covers the whole sequence, and the RunWithBusyCursor calls nest inside it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (MemberData* data : Window.Parts.Members)
        data->ClearMemberData();

    // The window's shared socket is used, not a new one.
    net::TplSocket& socket = *Window.Socket;
    const std::string server = session.ServerAddress;
    bool connected = false;
    RunWithBusyCursor([&] { connected = member::ConnectMember(socket, server); });
    // Every load is sent, then CL06, whatever an earlier one met; each
    // exchange clears the socket's code, so the first failure's is kept.
    int firstError = socket.ErrorCode;
    // If the connect fails, firstError holds the connect's code. With code 0, nothing is reported
    // and no part is told that loading finished.
    if (connected) {
        for (MemberData* data : Window.Parts.Members) {
            data->LoadMemberData(socket);
            if (firstError == 0)
                firstError = socket.ErrorCode;
        }
        RunWithBusyCursor([&] { SendCL06(socket); });
        if (firstError == 0)
            firstError = socket.ErrorCode;
    }
    QApplication::restoreOverrideCursor();
    if (firstError != 0)
        Window.WMServerError(firstError);
    else if (connected)
        for (MemberData* data : Window.Parts.Members)
            data->MemberDataLoaded();
}

// Logging out drops only the interest list here.
void TplMemberPart::LoggedOut() {
    ClearInterestList();
}

// This part's share of the member data is the interest items, requested for the session's email.
bool TplMemberPart::LoadMemberData(net::TplSocket& socket) {
    return LoadInterestItems(socket, Session().MemberEmail);
}

void TplMemberPart::rcbAssignedMarketClick(bool checked) {
    // Unchecking the box, or checking it while logged in, does nothing. A declined login unchecks
    // the search box again.
    if (!checked || Session().LoggedIn)
        return;
    ShowMessageBox(&Window,
                   QStringLiteral("장터 지정검색은 로그인을 하셔야 사용하실 수 있습니다."));
    if (!RequestLogin())
        Search.SetAssignedMarketSearch(false);
}

// Returns true when the search is not an assigned-market search or a member is logged in.
// Otherwise it runs the same prompt and login as checking the box, and returns whether a member is
// logged in afterwards.
bool TplMemberPart::CheckAssignedMarketSearch() {
    if (!Search.AssignedMarketSearch() || Session().LoggedIn)
        return true;
    rcbAssignedMarketClick(true);
    return Session().LoggedIn;
}

// Error code 0 reports nothing.
void TplMemberPart::ReportError(const net::TplSocket& socket) {
    if (socket.ErrorCode != 0)
        Window.WMServerError(socket.ErrorCode);
}

} // namespace pelorin::ui
