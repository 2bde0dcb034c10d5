/*
 * The account dialog, working in three modes: login, join, and changing the password and name. The
 * constructor builds every row, sends OK to rbbOkClick and lays out the rows for the mode; the
 * join button switches to join mode in place. OK trims all fields, checks the email and the mode's
 * own fields, then sends one request through the dialog's own socket; the answer decides whether
 * the dialog closes. A successful login, join or edit ends in CompleteLogin, which fills the
 * shared session, stores the login and sets the result to OK.
 */
#include "ui/member/LoginDialog.h"

#include "core/common/SettingsTable.h"
#include "core/member/Account.h"
#include "core/member/LoginSettings.h"
#include "core/net/TplSocket.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace pelorin::ui {

namespace {

constexpr int kDialogWidth = 320;
constexpr int kRowTop = 14;
// Rows start at 14 and sit 30 pixels apart, so row n begins at 14 + 30n; row 4, for example,
// begins at 134.
constexpr int kRowPitch = 30;
constexpr int kLabelLeft = 16;
constexpr int kLabelWidth = 92;
constexpr int kEditLeft = 112;
constexpr int kEditWidth = 186;
constexpr int kRowHeight = 20;

// Shown when an account edit comes back delayed.
const QString kDelayText = QStringLiteral("데이터베이스 처리가 지연되고 있습니다. 잠시 후 다시 "
                                          "이용해 주시기 바랍니다.\r\r문제가 계속될 경우 "
                                          "관리자에게 문의해 주십시오.");
// A reply that is no join: nothing is stored, the dialog stays.
const QString kUnreadableReplyText = QStringLiteral("데이터 처리가 지연되고 있습니다.\r\r잠시 후 "
                                                    "다시 이용해 주시기 바랍니다.\r\r불편을 "
                                                    "끼쳐드려 죄송합니다.");

// Every character of code 32 or below off both ends.
QString TrimField(const QString& text) {
    // An all-blank field becomes empty and inner blanks stay; for example, "  a b \t" becomes "a
    // b".
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QLabel* RowLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

QLineEdit* RowEdit(int maxLength, bool password, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // The limit counts the field's own characters, before any CP949 conversion.
    edit->setMaxLength(maxLength);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

TfrmLogin::TfrmLogin(QWidget* owner, TplMainChrome* window, int mode)
    : TplDialog(owner), Window(window), DialogMode(mode) {
    setObjectName(QStringLiteral("TfrmLogin"));
    // rlbCaption and rlbTitle refer to the same label.
    rlbCaption = rlbTitle;
    QWidget* body = rpnBody;
    rlbEmail = RowLabel(QStringLiteral("이메일 주소"), body);
    retEmail = RowEdit(member::kEmailMaxLength, false, body);
    retEmail->setObjectName(QStringLiteral("retEmail"));
    rlbPW1 = RowLabel(QStringLiteral("비밀번호"), body);
    retPW1 = RowEdit(member::kPasswordMaxLength, true, body);
    retPW1->setObjectName(QStringLiteral("retPW1"));
    rlbPW2 = RowLabel(QStringLiteral("비밀번호 확인"), body);
    retPW2 = RowEdit(member::kPasswordMaxLength, true, body);
    retPW2->setObjectName(QStringLiteral("retPW2"));
    rlbPW3 = RowLabel(QStringLiteral("비밀번호"), body);
    retPW3 = RowEdit(member::kPasswordMaxLength, true, body);
    retPW3->setObjectName(QStringLiteral("retPW3"));
    rlbName = RowLabel(QStringLiteral("이름 (별칭)"), body);
    retName = RowEdit(member::kNameMaxLength, false, body);
    retName->setObjectName(QStringLiteral("retName"));
    rcbAutoLogin = new QCheckBox(QStringLiteral("자동 로그인"), body);
    rcbAutoLogin->setStyleSheet(QStringLiteral("color: white;"));
    rbbJoin = new TplPictureButton(TplPictureButton::Face::Plain, {}, QStringLiteral("회원가입"),
                                   rpnBottom);
    rbbJoin->setFixedSize(kButtonSize);

    // OK checks and sends; only the answer closes the dialog. Enter in a
    // field reaches OK through the dialog's own key handling (the field
    // passes the key on), so one Enter is one request.
    disconnect(rbbOk, &QAbstractButton::clicked, this, nullptr);
    connect(rbbOk, &QAbstractButton::clicked, this, &TfrmLogin::rbbOkClick);
    connect(rbbJoin, &QAbstractButton::clicked, this, &TfrmLogin::rbbJoinClick);

    // FormCreate
    Socket = std::make_unique<net::TplSocket>(Session().ClientVersion);
    rcbAutoLogin->setChecked(member::AutoLoginOn());
    tmrMain = new QTimer(this);
    tmrMain->setSingleShot(true);
    // In login mode a single 10 ms shot places the focus once the dialog is up: on the email field
    // when it is empty, otherwise on the password.
    tmrMain->setInterval(10);
    connect(tmrMain, &QTimer::timeout, this, &TfrmLogin::tmrMainTimer);
    if (mode == ModeLogin) {
        // Login mode fills in the stored email.
        retEmail->setText(FromCp949(settings::LoginEmail.Read()));
        tmrMain->start();
    }
    if (mode == ModeEdit) {
        // In edit mode the email names the account and cannot be changed.
        retEmail->setReadOnly(true);
        retEmail->setStyleSheet(QStringLiteral("QLineEdit { background: #e4e8ee; color: #444; }"));
    }
    // Join mode clears the fields and calls LayOut itself, so LayOut runs once either way.
    if (mode == ModeJoin)
        SetJoinMode();
    else
        LayOut();
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::PlaceRow(int row, QLabel* label, QLineEdit* edit) {
    // A row's label and field share the same top; row 2, for example, sits at 74.
    const int top = kRowTop + row * kRowPitch;
    label->setGeometry(kLabelLeft, top, kLabelWidth, kRowHeight);
    edit->setGeometry(kEditLeft, top, kEditWidth, kRowHeight);
    label->show();
    edit->show();
}

void TfrmLogin::LayOut() {
    // Every optional widget is hidden first and only the mode's rows are shown again, so a mode
    // switch leaves nothing from the previous layout.
    for (QWidget* w : {static_cast<QWidget*>(rlbPW2), static_cast<QWidget*>(retPW2),
                       static_cast<QWidget*>(rlbPW3), static_cast<QWidget*>(retPW3),
                       static_cast<QWidget*>(rlbName), static_cast<QWidget*>(retName),
                       static_cast<QWidget*>(rcbAutoLogin), static_cast<QWidget*>(rbbJoin)})
        w->hide();
    PlaceRow(0, rlbEmail, retEmail);
    PlaceRow(1, rlbPW1, retPW1);
    int height = kLoginModeHeight;
    switch (DialogMode) {
    case ModeLogin:
        SetTitle(QStringLiteral("로그인"));
        rlbPW1->setText(QStringLiteral("비밀번호"));
        rcbAutoLogin->setGeometry(kEditLeft, kRowTop + kRowPitch * 2, kEditWidth, kRowHeight);
        rcbAutoLogin->show();
        rbbJoin->show();
        break;
    case ModeJoin:
        SetTitle(QStringLiteral("아이디 만들기"));
        rlbPW1->setText(QStringLiteral("비밀번호"));
        rlbPW2->setText(QStringLiteral("비밀번호 확인"));
        PlaceRow(2, rlbPW2, retPW2);
        PlaceRow(3, rlbName, retName);
        height = kJoinModeHeight;
        break;
    // Any mode other than login or join is laid out as the edit mode.
    default:
        SetTitle(QStringLiteral("비밀번호, 이름 수정"));
        rlbPW1->setText(QStringLiteral("기존 비밀번호"));
        rlbPW2->setText(QStringLiteral("변경 비밀번호"));
        rlbPW3->setText(QStringLiteral("비밀번호 확인"));
        PlaceRow(2, rlbPW2, retPW2);
        PlaceRow(3, rlbPW3, retPW3);
        PlaceRow(4, rlbName, retName);
        height = kEditModeHeight;
        break;
    }
    setFixedSize(kDialogWidth, height);
    // In the bottom panel, Cancel sits 10 pixels from the right edge, OK sits 6 pixels to the left
    // of Cancel, and the join button sits at the left.
    rbbCancel->move(kDialogWidth - kButtonSize.width() - 10, 4);
    rbbOk->move(rbbCancel->x() - kButtonSize.width() - 6, 4);
    rbbJoin->move(8, 4);
}

void TfrmLogin::SetJoinMode() {
    DialogMode = ModeJoin;
    for (QLineEdit* edit : {retEmail, retPW1, retPW2, retName})
        edit->clear();
    LayOut();
    retEmail->setFocus();
}

void TfrmLogin::tmrMainTimer() {
    (retEmail->text().isEmpty() ? retEmail : retPW1)->setFocus();
}

void TfrmLogin::rbbJoinClick() {
    SetJoinMode();
}

bool TfrmLogin::CheckEmail(const QString& text) {
    // The checker works on CP949 text and returns its message in CP949, which is converted back
    // for display.
    const member::EmailCheck check = member::CheckEmail(ToCp949(text));
    if (check == member::EmailCheck::Ok)
        return true;
    ShowMessageBox(this, FromCp949(member::EmailCheckMessage(check)));
    return false;
}

bool TfrmLogin::Refuse(QLineEdit* field, const QString& message) {
    field->setFocus();
    ShowMessageBox(this, message);
    return false;
}

void TfrmLogin::ReportFailure() {
    // A failure that left no code has nothing to tell.
    if (Window && Socket->ErrorCode != 0)
        Window->WMServerError(Socket->ErrorCode);
}

void TfrmLogin::rbbOkClick() {
    // Result 0 means no decision; CheckAndSend sets OK or Cancel only when the exchange ends the
    // dialog.
    setResult(0);
    CheckAndSend();
    // Closes only when a step said how (OK after a login, Cancel after a
    // failed exchange); a refusal keeps the dialog open for another try.
    if (result() == ResultOk || result() == ResultCancel)
        done(result());
}

void TfrmLogin::CheckAndSend() {
    // The trimmed text is written back into each field, so the fields show what is sent.
    for (QLineEdit* edit : {retEmail, retPW1, retPW2, retPW3, retName})
        edit->setText(TrimField(edit->text()));
    // The email is checked in every mode, before any password rule.
    if (!CheckEmail(retEmail->text())) {
        retEmail->setFocus();
        return;
    }
    const QString pw1 = retPW1->text(), pw2 = retPW2->text(), pw3 = retPW3->text();
    switch (DialogMode) {
    case ModeLogin:
        if (pw1.isEmpty())
            return (void)Refuse(retPW1, QStringLiteral("비밀번호를 입력하세요."));
        return DoLogin(ToCp949(retEmail->text()), ToCp949(pw1));
    case ModeJoin:
        // Join tests the confirmation field for emptiness and then requires the password to equal
        // it, so neither can be empty.
        if (pw2.isEmpty())
            return (void)Refuse(retPW2, QStringLiteral("비밀번호를 입력하세요."));
        if (pw1 != pw2)
            return (void)Refuse(retPW1, QStringLiteral("비밀번호가 일치하지 않습니다."));
        if (retName->text().isEmpty())
            return (void)Refuse(retName, QStringLiteral("이름을 입력하세요."));
        return DoJoin(ToCp949(retEmail->text()), ToCp949(pw2), ToCp949(retName->text()));
    default:
        if (pw1.isEmpty())
            return (void)Refuse(retPW1, QStringLiteral("기존 비밀번호를 입력하세요."));
        // In edit mode an empty new password with an empty confirmation passes, and DoEdit then
        // keeps the current password.
        if (pw2 != pw3)
            return (void)Refuse(retPW2, QStringLiteral("변경하실 비밀번호가 일치하지 않습니다."));
        return DoEdit(ToCp949(retEmail->text()), ToCp949(pw1), ToCp949(pw2),
                      ToCp949(retName->text()));
    }
}

void TfrmLogin::DoLogin(const std::string& email, const std::string& password) {
    const std::string server = Session().ServerAddress;
    member::LoginResult r;
    RunWithBusyCursor([&] { r = member::SendLogin(*Socket, server, email, password); });
    switch (r.Status) {
    case member::LoginStatus::Accepted:
        // Accepted stores the login and sets OK, which rbbOkClick turns into closing the dialog;
        // Refused keeps the dialog open for another try.
        CompleteLogin(r.MemberID, email, password, r.MemberName);
        return;
    case member::LoginStatus::Refused:
        ShowMessageBox(this, QStringLiteral("이메일이나 비밀번호를 확인하세요."));
        return;
    case member::LoginStatus::NoName:
        setResult(ResultCancel); // closes without a word
        return;
    case member::LoginStatus::Failed:
        // Failed reports the socket's error code, if there is one, and closes the dialog with
        // Cancel.
        ReportFailure();
        setResult(ResultCancel);
        return;
    }
}

void TfrmLogin::DoJoin(const std::string& email, const std::string& password,
                       const std::string& name) {
    const std::string server = Session().ServerAddress;
    member::JoinResult r;
    RunWithBusyCursor([&] { r = member::SendJoin(*Socket, server, email, password, name); });
    switch (r.Status) {
    case member::JoinStatus::Joined:
        CompleteLogin(r.MemberID, email, password, name);
        // The greeting appears after CompleteLogin while the dialog is still open; the dialog
        // closes once rbbOkClick sees the OK result.
        ShowMessageBox(this, FromCp949(name) + QStringLiteral("님, 가입을 축하드립니다.\r\r즐거운 "
                                                              "장터검색이 되시기 바랍니다. ^^"));
        return;
    case member::JoinStatus::AlreadyRegistered:
        // An email that is already registered, like an unreadable reply, keeps the dialog open.
        ShowMessageBox(this, QStringLiteral("이미 가입되어 있는 이메일입니다."));
        return;
    case member::JoinStatus::BadReply:
        ShowMessageBox(this, kUnreadableReplyText);
        return;
    case member::JoinStatus::Failed:
        ReportFailure();
        setResult(ResultCancel);
        return;
    }
}

void TfrmLogin::DoEdit(const std::string& email, const std::string& current,
                       const std::string& newPassword, const std::string& name) {
    const std::string server = Session().ServerAddress;
    bool failed = false;
    member::EditStatus status = member::EditStatus::Delayed;
    RunWithBusyCursor([&] {
        status =
            member::SendAccountEdit(*Socket, server, email, current, newPassword, name, failed);
    });
    // A failed exchange is reported, but unlike login and join it does not set Cancel; the status
    // still picks the message, and the dialog stays open unless the status is Changed.
    if (failed)
        ReportFailure();
    switch (status) {
    case member::EditStatus::Changed: {
        // An empty new password keeps the current one, on the server and for
        // the automatic login; an empty name keeps the name.
        const std::string kept = newPassword.empty() ? current : newPassword;
        const std::string shownName = name.empty() ? Session().MemberName : name;
        // The member ID stays the one the session already has; only the stored password and the
        // name can change.
        CompleteLogin(Session().MemberID, email, kept, shownName);
        ShowMessageBox(this, QStringLiteral("변경되었습니다."));
        return;
    }
    case member::EditStatus::WrongPassword:
        ShowMessageBox(this, QStringLiteral("기존 비밀번호가 틀립니다."));
        return;
    case member::EditStatus::Delayed:
        ShowMessageBox(this, kDelayText);
        return;
    }
}

void TfrmLogin::CompleteLogin(const std::string& memberId, const std::string& email,
                              const std::string& password, const std::string& name) {
    TplSession& session = Session();
    session.LoggedIn = true;
    session.MemberID = memberId;
    session.MemberEmail = email;
    session.MemberName = name;
    // StoreLogin receives the state of the auto-login box together with the email and the
    // password.
    member::StoreLogin(rcbAutoLogin->isChecked(), email, password);
    // This OK result is what rbbOkClick turns into closing the dialog.
    setResult(ResultOk);
}

} // namespace pelorin::ui
