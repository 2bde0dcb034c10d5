// The account dialog on its own: every check of its fields in the three
// modes, and replies no server of ours sends, from a scripted peer.
#include "MemberHarness.h"
#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"
#include "support/ScriptedPeer.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/PictureButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::ui;
namespace st = pelorin::settings;

namespace {

// Each test starts from an empty TplSession on loopback and gets its own TempEnvironment, so
// settings and login state never carry over from one test to the next.
class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears LoggedIn, MemberID and MemberName that an earlier test may have set.
        Session() = TplSession{};
        // With the address fixed to loopback, each test chooses where the dialog connects by
        // mapping the port through SetServerPortMapForTesting.
        Session().ServerAddress = "127.0.0.1";
    }
    // Tests install lambdas that capture the port of a local peer; resetting the map keeps a later
    // test from reaching a peer that no longer exists.
    void TearDown() override { net::SetServerPortMapForTesting(nullptr); }
    test::TempEnvironment Env;
};

} // namespace

// Login (0), join (1) and edit (2) are told apart only by the mode number given to the
// constructor.
TEST_F(LoginDialogTest, ModesShowTheirRowsTitlesAndHeights) {
    const struct {
        int mode;
        const char* title;
        int height;
        // Each flag says whether that row must be visible in the mode; join adds the repeat and
        // name rows, and edit adds a third password row.
        bool pw2, pw3, name, autoLogin, join;
        const char* pw1Label;
    } cases[] = {
        {0, "로그인", 168, false, false, false, true, true, "비밀번호"},
        {1, "아이디 만들기", 202, true, false, true, false, false, "비밀번호"},
        {2, "비밀번호, 이름 수정", 232, true, true, true, false, false, "기존 비밀번호"},
    };
    // The heights grow with the rows shown: 168 for login, 202 for join with two more rows, and
    // 232 for edit with three.
    for (const auto& c : cases) {
        // The dialog is shown first because a child of a hidden widget reports isVisible() as
        // false whatever its own state.
        TfrmLogin d(nullptr, nullptr, c.mode);
        d.show();
        EXPECT_EQ(d.rlbCaption->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(d.height(), c.height);
        EXPECT_EQ(d.retPW2->isVisible(), c.pw2) << c.mode;
        EXPECT_EQ(d.retPW3->isVisible(), c.pw3) << c.mode;
        EXPECT_EQ(d.retName->isVisible(), c.name) << c.mode;
        EXPECT_EQ(d.rcbAutoLogin->isVisible(), c.autoLogin) << c.mode;
        EXPECT_EQ(d.rbbJoin->isVisible(), c.join) << c.mode;
        EXPECT_EQ(d.rlbPW1->text(), QString::fromUtf8(c.pw1Label));
        // Only edit mode locks the address, since it changes the account already logged in.
        EXPECT_EQ(d.retEmail->isReadOnly(), c.mode == 2);
        EXPECT_EQ(d.retEmail->maxLength(), 50);
        EXPECT_EQ(d.retPW1->maxLength(), 20);
        EXPECT_EQ(d.retPW1->echoMode(), QLineEdit::Password);
        // Every shown row inside the body, none over another.
        QRect above;
        // The edits are walked top to bottom; hidden ones are skipped, so above holds the last
        // shown row. It starts as an empty QRect, which intersects nothing.
        for (QLineEdit* edit : {d.retEmail, d.retPW1, d.retPW2, d.retPW3, d.retName}) {
            if (!edit->isVisible())
                continue;
            // The edits' geometry is compared in rpnBody's own coordinates, so each edit is
            // expected to be a child of the body.
            EXPECT_TRUE(QRect(QPoint(), d.rpnBody->size()).contains(edit->geometry())) << c.mode;
            EXPECT_FALSE(edit->geometry().intersects(above)) << c.mode;
            above = edit->geometry();
        }
    }
    // The login dialog turns into the join dialog, emptied.
    st::LoginEmail.Write("kept@example.com");
    // In login mode the address field starts with the stored LoginEmail setting.
    TfrmLogin d(nullptr, nullptr, 0);
    EXPECT_EQ(d.retEmail->text(), QStringLiteral("kept@example.com"));
    d.show();
    // Switching to join resizes the dialog as if it had been built in mode 1 and empties the
    // address that was filled in from settings.
    d.rbbJoinClick();
    EXPECT_EQ(d.Mode(), 1);
    EXPECT_EQ(d.height(), 202);
    EXPECT_TRUE(d.retEmail->text().isEmpty());
}

// Each case breaks one field, so exactly one message appears, the dialog stays open and focus goes
// to the named field. For example, the "join: differ" case sends focus to retPW1, while the "edit:
// new differ" case sends it to retPW2.
TEST_F(LoginDialogTest, FieldsAreCheckedBeforeAnythingIsSent) {
    const struct {
        const char* what;
        int mode;
        QString email, pw1, pw2, pw3, name;
        QString message;
        const char* focus; // the field that gets the focus
    } cases[] = {
        {"no address", 0, "", "pw", "", "", "", "이메일을 입력하세요.", "retEmail"},
        {"no @", 0, "a.example.com", "pw", "", "", "", "이메일 형식이 잘못되었습니다.", "retEmail"},
        {"dot only before @", 0, "a.b@example", "pw", "", "", "", "이메일 형식이 잘못되었습니다.",
         "retEmail"},
        {"apostrophe", 0, "o'b@example.com", "pw", "", "", "",
         "이메일은 (', \") 문자를 포함할 수 없습니다.", "retEmail"},
        {"no password", 0, "a@b.com", "   ", "", "", "", "비밀번호를 입력하세요.", "retPW1"},
        {"join: no repeat", 1, "a@b.com", "pw", "", "", "n", "비밀번호를 입력하세요.", "retPW2"},
        {"join: differ", 1, "a@b.com", "pw", "pw2", "", "n", "비밀번호가 일치하지 않습니다.",
         "retPW1"},
        {"join: no name", 1, "a@b.com", "pw", "pw", "", " ", "이름을 입력하세요.", "retName"},
        {"edit: no current", 2, "a@b.com", "", "", "", "", "기존 비밀번호를 입력하세요.", "retPW1"},
        {"edit: new differ", 2, "a@b.com", "pw", "n1", "n2", "",
         "변경하실 비밀번호가 일치하지 않습니다.", "retPW2"},
    };
    // Nothing listens: a check that let a request through would fail differently.
    const int closed = test::ClosedLoopbackPort();
    // Every server port maps to a loopback port where nothing listens.
    net::SetServerPortMapForTesting([closed](int) { return closed; });
    for (const auto& c : cases) {
        TfrmLogin d(nullptr, nullptr, c.mode);
        d.show();
        // The window is activated so that the focus change a failed check makes is reported by
        // focusWidget().
        d.activateWindow();
        d.retEmail->setText(c.email);
        d.retPW1->setText(c.pw1);
        d.retPW2->setText(c.pw2);
        d.retPW3->setText(c.pw3);
        d.retName->setText(c.name);
        // The script answers the message boxes raised while it lives and records their text in
        // Calls.
        TplMessageBoxScript script;
        d.rbbOkClick();
        // ASSERT stops the case before Calls[0] would be read from an empty list.
        ASSERT_EQ(script.Calls.size(), 1u) << c.what;
        EXPECT_EQ(script.Calls[0].Text, c.message) << c.what;
        EXPECT_EQ(d.result(), 0) << c.what; // stays open
        EXPECT_EQ(d.focusWidget() ? d.focusWidget()->objectName() : QString(),
                  QString::fromLatin1(c.focus))
            << c.what;
    }
    // The address is shown trimmed; 50 characters are taken as they are.
    TfrmLogin d(nullptr, nullptr, 0);
    // 38 letters plus 12 for "@example.com" make exactly 50 characters.
    const QString fifty = QString(38, 'a') + QStringLiteral("@example.com");
    // Two leading blanks make 52 characters, and maxLength cuts the field back to 50.
    d.retEmail->setText(QStringLiteral("  ") + fifty);
    EXPECT_EQ(d.retEmail->text().size(), 50); // the edit keeps at most 50
    // With the password left empty the check stops at the password, yet the field already shows
    // the trimmed address, so trimming is written back before the password check.
    d.retEmail->setText(QStringLiteral(" x@y.kr \t"));
    d.retPW1->setText(QString());
    TplMessageBoxScript script;
    d.rbbOkClick();
    EXPECT_EQ(d.retEmail->text(), QStringLiteral("x@y.kr"));
}

TEST_F(LoginDialogTest, LoginRepliesAreSplitAtTheFirstSeparator) {
    using test::Step;
    // F is a one-character string holding the field separator, so the replies can be built by
    // concatenation.
    const std::string F(1, net::FIELD_SEP);
    // Only the first separator splits the reply. "id7"+F+"kim"+F+"x" gives id "id7" and name
    // "kim"+F+"x". "id7"+F loses its trailing separator, leaves no separator at all, and so is
    // read whole as the name. Empty and blank-only replies cancel without a login.
    const struct {
        const char* what;
        std::string reply;
        int result;     // of the dialog; 0 still open
        const char* id; // after a login
        std::string name;
    } cases[] = {
        {"identifier and name", "id7" + F + "kim", TplDialog::ResultOk, "id7", "kim"},
        {"a name holding the separator", "id7" + F + "kim" + F + "x", TplDialog::ResultOk, "id7",
         "kim" + F + "x"},
        {"no separator: all name", "kim", TplDialog::ResultOk, "", "kim"},
        {"a trailing separator is trimmed", "id7" + F, TplDialog::ResultOk, "", "id7"},
        {"blanks only", " \r\n", TplDialog::ResultCancel, nullptr, ""},
        {"empty", "", TplDialog::ResultCancel, nullptr, ""},
    };
    for (const auto& c : cases) {
        Session() = TplSession{};
        Session().ServerAddress = "127.0.0.1";
        // Auto login is turned off so that nothing but the click can log in.
        st::AutoLogin.Write(0);
        // A different stored address shows whether a successful login stores the typed one.
        st::LoginEmail.Write("before@example.com");
        test::ScriptedPeer peer(
            {{Step::ExpectRequest("LG00"), Step::SendReply("LG00", c.reply), Step::Close()}});
        const int port = peer.Port();
        net::SetServerPortMapForTesting([port](int) { return port; });
        TplMainChrome window;
        TfrmLogin d(nullptr, &window, 0);
        d.retEmail->setText(QStringLiteral("new@example.com"));
        d.retPW1->setText(QStringLiteral("pw"));
        TplMessageBoxScript script;
        d.rbbOkClick();
        // No case, not even the cancelling ones, may raise a message box.
        EXPECT_TRUE(script.Calls.empty()) << c.what;
        EXPECT_EQ(d.result(), c.result) << c.what;
        // A null id marks the cases where no login may happen.
        EXPECT_EQ(Session().LoggedIn, c.id != nullptr) << c.what;
        if (c.id) {
            EXPECT_EQ(Session().MemberID, c.id) << c.what;
            EXPECT_EQ(Session().MemberName, c.name) << c.what;
            EXPECT_EQ(st::LoginEmail.Read(), "new@example.com") << c.what;
        } else {
            EXPECT_EQ(st::LoginEmail.Read(), "before@example.com") << c.what;
        }
        // The peer has to finish its script in time, which shows that the request really went out.
        EXPECT_TRUE(peer.Wait(std::chrono::seconds(5))) << c.what;
    }
}

TEST_F(LoginDialogTest, UnreadableJoinRepliesChangeNothing) {
    using test::Step;
    const std::string F(1, net::FIELD_SEP);
    const QString unreadable = QStringLiteral("데이터 처리가 지연되고 있습니다.\r\r잠시 후 다시 "
                                              "이용해 주시기 바랍니다.\r\r불편을 끼쳐드려 "
                                              "죄송합니다.");
    const struct {
        const char* what;
        int mode;
        std::string reply;
    } cases[] = {
        {"empty join reply", 1, ""},
        {"join reply with a separator", 1, "abc" + F + "x"},
    };
    for (const auto& c : cases) {
        // Every setting is given a value before the click, so a write on an unreadable reply would
        // show up as a change.
        st::AutoLogin.Write(1);
        st::LoginEmail.Write("before@example.com");
        st::LoginPassword.Write(net::EncipherPayload("before"));
        // The check compares against the stored value as read back, so it does not depend on how
        // the payload is enciphered.
        const std::string stored = st::LoginPassword.Read();
        // Both cases are in join mode, so the peer expects the join request.
        const char* code = "LG02";
        test::ScriptedPeer peer(
            {{Step::ExpectRequest(code), Step::SendReply(code, c.reply), Step::Close()}});
        const int port = peer.Port();
        net::SetServerPortMapForTesting([port](int) { return port; });
        TfrmLogin d(nullptr, nullptr, c.mode);
        d.retEmail->setText(QStringLiteral("new@example.com"));
        d.retPW1->setText(QStringLiteral("pw"));
        d.retPW2->setText(QStringLiteral("pw"));
        d.retName->setText(QStringLiteral("n"));
        TplMessageBoxScript script;
        d.rbbOkClick();
        ASSERT_EQ(script.Calls.size(), 1u) << c.what;
        EXPECT_EQ(script.Calls[0].Text, unreadable) << c.what;
        EXPECT_EQ(d.result(), 0) << c.what; // open for another try
        EXPECT_FALSE(Session().LoggedIn) << c.what;
        // MemberID keeps the value of the fresh TplSession from SetUp.
        EXPECT_EQ(Session().MemberID, "0") << c.what;
        EXPECT_EQ(st::LoginEmail.Read(), "before@example.com") << c.what;
        EXPECT_EQ(st::LoginPassword.Read(), stored) << c.what;
        EXPECT_EQ(st::AutoLogin.Read(), 1) << c.what;
        EXPECT_TRUE(peer.Wait(std::chrono::seconds(5))) << c.what;
    }
}

TEST_F(LoginDialogTest, AFailureWithoutACodeClosesWithoutAMessage) {
    // With no address the exchange fails before any reply code exists.
    Session().ServerAddress.clear(); // the connection fails before any code
    TplMainChrome window;
    for (int mode : {0, 1}) {
        TfrmLogin d(nullptr, &window, mode);
        d.retEmail->setText(QStringLiteral("a@b.com"));
        for (QLineEdit* edit : {d.retPW1, d.retPW2, d.retName})
            edit->setText(QStringLiteral("pw"));
        TplMessageBoxScript script;
        d.rbbOkClick();
        EXPECT_TRUE(script.Calls.empty()) << mode;
        // Both login and join close with Cancel and say nothing.
        EXPECT_EQ(d.result(), int(TplDialog::ResultCancel)) << mode;
        EXPECT_FALSE(Session().LoggedIn) << mode;
    }
}

TEST_F(LoginDialogTest, AFailedExchangeClosesTheDialogWithCancel) {
    // A connection refused on a closed port is a failed exchange; unlike the case with no address,
    // it has a server to try.
    const int closed = test::ClosedLoopbackPort();
    net::SetServerPortMapForTesting([closed](int) { return closed; });
    for (int mode : {0, 1}) {
        TfrmLogin d(nullptr, nullptr, mode);
        d.retEmail->setText(QStringLiteral("a@b.com"));
        d.retPW1->setText(QStringLiteral("pw"));
        d.retPW2->setText(QStringLiteral("pw"));
        d.retName->setText(QStringLiteral("n"));
        TplMessageBoxScript script;
        d.rbbOkClick();
        EXPECT_EQ(d.result(), int(TplDialog::ResultCancel)) << mode;
        EXPECT_FALSE(Session().LoggedIn);
    }
    // Editing: the delay message, and the dialog stays.
    TfrmLogin d(nullptr, nullptr, 2);
    // In edit mode, empty new-password fields count as equal and pass the checks, so only the
    // address and the current password are needed.
    d.retEmail->setText(QStringLiteral("a@b.com"));
    d.retPW1->setText(QStringLiteral("pw"));
    TplMessageBoxScript script;
    d.rbbOkClick();
    ASSERT_EQ(script.Calls.size(), 1u);
    // Editing shows a delay message that begins differently from the join one checked above.
    EXPECT_TRUE(script.Calls[0].Text.startsWith(QStringLiteral("데이터베이스 처리가 지연되고")));
    EXPECT_EQ(d.result(), 0);
}

TEST_F(LoginDialogTest, EnterInAFieldSendsOneRequest) {
    using test::Step;
    const struct {
        const char* what;
        int mode;
        const char* code;
        // Login refuses with "7\x01ERROR_NONE", join with "0" and edit with "-1", and each refusal
        // maps to the message next to it.
        std::string reply; // a refusal: the dialog stays open
        QString message;
    } cases[] = {
        {"login", 0, "LG00",
         "7\x01"
         "ERROR_NONE",
         "이메일이나 비밀번호를 확인하세요."},
        {"join", 1, "LG02", "0", "이미 가입되어 있는 이메일입니다."},
        {"edit", 2, "LG04", "-1", "기존 비밀번호가 틀립니다."},
    };
    for (const auto& c : cases) {
        // A second request would find a second script waiting for it.
        const test::Script answer{Step::ExpectRequest(c.code), Step::SendReply(c.code, c.reply),
                                  Step::Close()};
        // The peer holds two copies of the script; Accepted() must then count one connection, so
        // Enter sent the request only once.
        test::ScriptedPeer peer({answer, answer}, std::chrono::seconds(2));
        const int port = peer.Port();
        net::SetServerPortMapForTesting([port](int) { return port; });
        TfrmLogin d(nullptr, nullptr, c.mode);
        d.show();
        d.activateWindow();
        d.retEmail->setText(QStringLiteral("enter@example.com"));
        for (QLineEdit* edit : {d.retPW1, d.retPW2, d.retPW3})
            edit->setText(QStringLiteral("pw"));
        d.retName->setText(QStringLiteral("n"));
        // Enter is pressed in the last field of each mode: the password in login mode and the name
        // in the others.
        QLineEdit* field = c.mode == 0 ? d.retPW1 : d.retName;
        field->setFocus();
        TplMessageBoxScript script;
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(peer.Accepted(), 1) << c.what;
        ASSERT_EQ(script.Calls.size(), 1u) << c.what;
        EXPECT_EQ(script.Calls[0].Text, c.message) << c.what;
        EXPECT_EQ(d.result(), 0) << c.what; // open for another try
    }
}
