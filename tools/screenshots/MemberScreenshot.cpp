/*
 * Stages the member screenshots. Account-dialog kinds build a TfrmLogin filled with fixed
 * credentials. Window kinds first run the search staging, then join or log in the fixed member on
 * the session's server, then either add result rows to the interest list or open the row menu and
 * pin its picture into the window. Every branch here ends in done, so the caller's save step runs
 * even when staging cannot go on.
 */
#include "MemberScreenshot.h"

#include "SearchScreenshot.h"
#include "core/common/Cp949.h"
#include "core/member/Account.h"
#include "core/net/TplSocket.h"
#include "ui/member/LoginDialog.h"
#include "ui/member/MemberPart.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace pelorin::ui {

namespace {

// Delay for the opened popup menu to be shown before it is grabbed.
constexpr int kMenuSettleMs = 300;
const char* const kEmail = "member@example.com";
const char* const kPassword = "pelorin-1";

// Joins the screenshot member, or logs it in when it exists already.
bool LogInScreenshotMember(TplMainChrome& window) {
    // One socket serves both requests and is closed when the busy-cursor lambda returns.
    const std::string server = Session().ServerAddress;
    member::JoinResult joined;
    member::LoginResult login;
    RunWithBusyCursor([&] {
        net::TplSocket socket(Session().ClientVersion);
        joined = member::SendJoin(socket, server, kEmail, kPassword, K("장터매니아"));
        // Joining comes first; only an address that is already registered falls back to logging
        // in.
        if (joined.Status == member::JoinStatus::AlreadyRegistered)
            login = member::SendLogin(socket, server, kEmail, kPassword);
    });
    TplSession& session = Session();
    // A fresh join keeps the name it sent, and a login takes the server's name. Any other outcome
    // returns false and leaves the session untouched.
    if (joined.Status == member::JoinStatus::Joined) {
        session.MemberID = joined.MemberID;
        session.MemberName = K("장터매니아");
    } else if (login.Status == member::LoginStatus::Accepted) {
        session.MemberID = login.MemberID;
        session.MemberName = login.MemberName;
    } else {
        return false;
    }
    session.LoggedIn = true;
    session.MemberEmail = kEmail;
    // The account part may be missing from the window's part set.
    if (window.Parts.Account)
        window.Parts.Account->StartMemberSession();
    return true;
}

// A picture of the open row menu, placed in the window where the menu is
// (a popup is a window of its own, which the window's picture leaves out).
void PinMenuPicture(TplMainChrome& window, QMenu* menu) {
    // The label is a child of the window, so it is freed with it and shows up in the window's
    // grab.
    auto* picture = new QLabel(&window);
    picture->setPixmap(menu->grab());
    // The menu's position is global; it is mapped into window coordinates.
    picture->move(window.mapFromGlobal(menu->pos()));
    picture->resize(menu->size());
    menu->hide();
    picture->show();
    picture->raise();
}

} // namespace

std::unique_ptr<QDialog> MakeAccountDialogScreenshot(const QString& kind) {
    // An unknown kind maps to -1 and yields null.
    const int mode = kind == QStringLiteral("login")  ? TfrmLogin::ModeLogin
                     : kind == QStringLiteral("join") ? TfrmLogin::ModeJoin
                     : kind == QStringLiteral("edit") ? TfrmLogin::ModeEdit
                                                      : -1;
    if (mode < 0)
        return nullptr;
    auto dialog = std::make_unique<TfrmLogin>(nullptr, nullptr, mode);
    dialog->retEmail->setText(QString::fromLatin1(kEmail));
    dialog->retPW1->setText(QString::fromLatin1(kPassword));
    // Auto-login applies to login mode only; join also fills the second password and the name, and
    // edit fills only the name.
    if (mode == TfrmLogin::ModeLogin)
        dialog->rcbAutoLogin->setChecked(true);
    if (mode == TfrmLogin::ModeJoin) {
        dialog->retPW2->setText(QString::fromLatin1(kPassword));
        dialog->retName->setText(QStringLiteral("장터매니아"));
    }
    if (mode == TfrmLogin::ModeEdit)
        dialog->retName->setText(QStringLiteral("장터매니아"));
    return dialog;
}

bool IsMemberWindowScreenshot(const QString& kind) {
    return kind == QStringLiteral("interest") || kind == QStringLiteral("menu");
}

void StageMemberScreenshot(const QString& kind, TplMainChrome& window,
                           const std::function<void()>& done) {
    // Without both parts there is nothing to stage, so done runs at once.
    TplSearchPart* search = TplSearchPart::Of(window);
    TplMemberPart* member = TplMemberPart::Of(window);
    if (!search || !member) {
        done();
        return;
    }
    // kind and done are copied into the callback, which runs after this function has returned.
    StageSearchScreenshot(window, [&window, search, member, kind, done] {
        TplMessageBoxScript quiet; // a staging step never waits on a message
        if (!LogInScreenshotMember(window)) {
            done();
            return;
        }
        if (kind == QStringLiteral("interest")) {
            // Up to six rows, fewer when the search gave fewer.
            const int rows = std::min(6, search->NormalRows->rowCount());
            for (int row = 0; row < rows; ++row) {
                window.SwitchPage(PageNormal);
                search->rlvNormal->selectRow(row);
                member->mnuAddInterestClick();
            }
            // The interest list is refreshed, then its second row is selected.
            member->rbbRefreshClick();
            member->rlvInterest->selectRow(1);
            done();
            return;
        }
        window.SwitchPage(PageNormal);
        search->rlvNormal->selectRow(2);
        search->rlvNormal->setFocus();
        // The menu opens at the centre of row 2, column 5, converted to global coordinates.
        const QRect cell = search->rlvNormal->visualRect(search->NormalRows->index(2, 5));
        search->pumItemPopup();
        search->pumItem->popup(search->rlvNormal->viewport()->mapToGlobal(cell.center()));
        // The menu is pinned only once it has had time to show, so its grab holds the painted
        // menu.
        QTimer::singleShot(kMenuSettleMs, &window, [&window, search, done] {
            PinMenuPicture(window, search->pumItem);
            done();
        });
    });
}

} // namespace pelorin::ui
