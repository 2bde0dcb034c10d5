// The uninstall: the script that removes the program's files (folder names
// that need quoting, a folder that keeps other files, the wait for the
// program to end) and the interactive removal with its questions and LG06
// against a real pelorind.
#include "ui/setup/Uninstall.h"

#include "SetupTestSupport.h"
#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "platform/Autostart.h"
#include "platform/TempEnvironment.h"
#include "platform/UninstallScript.h"
#include "support/PelorindFixture.h"
#include "support/WireClient.h"
#include "ui/app/MainWindow.h"
#include "ui/setup/StartupChain.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/Session.h"

#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <gtest/gtest.h>

namespace {

using namespace pelorin::ui;
using pelorin::test::ReadFile;
using pelorin::test::WriteFile;
namespace st = pelorin::settings;

// A process number no process has (above the kernel's limit).
constexpr qint64 kEndedProcess = 99999999;

// The files the uninstall script is expected to remove. Files with these names outside the program
// folder must survive.
const QStringList kProgramFiles = {"pelorin", "Keyword.lst", "ncb.htm"};

// Each file gets bytes of its own, and WriteFile creates the folder on the way.
void FillProgramFolder(const QString& folder, const QStringList& extra = {}) {
    for (const QString& name : kProgramFiles + extra)
        WriteFile(folder + "/" + name, "bytes of " + name.toUtf8());
}

// The process number passed in belongs to no process, so the script's wait for the program ends at
// once. The script's own path is passed too, so it can remove itself; the result is /bin/sh's exit
// code.
int RunScript(const QString& folder, const QString& scriptPath) {
    WriteFile(scriptPath,
              pelorin::platform::UninstallScriptText(folder, kEndedProcess, scriptPath));
    return QProcess::execute("/bin/sh", {scriptPath});
}

// Everything is wrapped in single quotes, where no character but the quote itself is special. An
// embedded quote becomes '\'' (close, escaped quote, reopen), and the empty string becomes ''.
TEST(UninstallScript, ShellQuoteKeepsEveryByte) {
    const struct {
        QByteArray text;
        QByteArray quoted;
    } cases[] = {
        {"plain", "'plain'"},
        {"", "''"},
        {"it's", "'it'\\''s'"},
        {"$(x) `y` \"z\"", "'$(x) `y` \"z\"'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pelorin::platform::ShellQuote(c.text), c.quoted) << c.text.toStdString();
}

// Folder names with blanks, quotes, Korean text, command substitutions, a leading dash, a
// backslash and a newline. Each name must be removed exactly and no part of it may run.
TEST(UninstallScript, RemovesExactlyTheProgramFilesAndTheEmptyFolder) {
    pelorin::test::TempEnvironment env;
    const QString names[] = {
        "plain", "with blanks", "it's \"quoted\"", "펠로리 폴더", "$(touch pwned) `touch pwned`",
        "-rf *", "back\\slash", "new\nline",
    };
    int index = 0;
    for (const QString& name : names) {
        // Each case gets its own root, so leftovers from one case cannot satisfy another's checks.
        const QString root = env.Path("case" + QString::number(index++));
        const QString folder = root + "/" + name;
        FillProgramFolder(folder);
        // Look-alikes outside the folder: the parent's own files and a
        // sibling named like the folder's first word.
        FillProgramFolder(root);
        // Cuts the name at its first blank, quote, dollar, backquote, backslash or newline, then
        // appends "x". "with blanks" gives "withx", "-rf *" gives "-rfx", and "plain", having
        // none, gives "plainx".
        FillProgramFolder(root + "/" + name.section(QRegularExpression("[ '\"$`\\\\\n]"), 0, 0) +
                          "x");
        // The same script path serves every case, so it must be gone again after each run.
        const QString script = env.Path("scripts/_del.sh");

        EXPECT_EQ(RunScript(folder + "/", script), 0) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder)) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(script)) << name.toStdString();
        for (const QString& file : kProgramFiles)
            EXPECT_TRUE(QFileInfo::exists(root + "/" + file)) << name.toStdString();
        // Neither here nor in the file system root may the file the substitutions would create
        // appear.
        EXPECT_FALSE(QFileInfo::exists(root + "/pwned"));
        EXPECT_FALSE(QFileInfo::exists("/pwned"));
        // Four entries: the root's three program-named files plus the look-alike sibling folder.
        // The removed folder is gone.
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4)
            << name.toStdString();
    }
}

// The folder is passed without a trailing slash. Only the program files go; the folder stays
// because other files remain in it.
TEST(UninstallScript, FolderWithOtherFilesStaysWithThem) {
    pelorin::test::TempEnvironment env;
    const QString folder = env.Path("my apps/pelorin");
    FillProgramFolder(folder, {"sm", "down.tmp", "icf.tmp"});
    EXPECT_EQ(RunScript(folder, env.Path("scripts/_del.sh")), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"down.tmp", "icf.tmp", "sm"}));
}

// StartUninstallScript starts the script in the background under Env's run folder, waiting on the
// given process. The files must survive while that process lives and vanish after it is killed.
// The script's own folder vanishes as well.
TEST(UninstallScript, StartedDetachedItWaitsUntilTheProgramHasEnded) {
    pelorin::test::TempEnvironment env;
    const QString folder = env.Path("apps/pelorin/");
    FillProgramFolder(folder);
    QProcess program;
    program.start("sleep", {"30"});
    ASSERT_TRUE(program.waitForStarted(5000));

    QString error;
    const QString script =
        pelorin::platform::StartUninstallScript(folder, program.processId(), error);
    ASSERT_FALSE(script.isEmpty()) << error.toStdString();
    EXPECT_TRUE(script.startsWith(env.Path("run/pelorin-uninstall-")));
    // 300 ms with the process alive, during which nothing may be deleted.
    QTest::qWait(300);
    EXPECT_TRUE(QFileInfo::exists(folder + "pelorin")); // still running

    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 10000));
    // The script goes with its folder.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !QFileInfo::exists(QFileInfo(script).path()); }, 5000));
}

// The interactive removal in a temporary home with an installed program.
class UninstallTest : public pelorin::test::PelorindFixture {
protected:
    // Builds an installed state: program files, ExeFolder, both shortcuts, the icon, a run entry,
    // the stored folder and the fixture server's port. It also resets the session and points it at
    // the fixture's pelorind.
    void SetUp() override {
        QDir().mkpath(Env.Home() + "/Desktop");
        Folder = Env.Path("apps/pelorin/");
        FillProgramFolder(Folder);
        Startup().ExeFolder = Folder;
        // UninstallStarted is shared state; resetting it keeps a previous test's uninstall from
        // showing here.
        Startup().UninstallStarted = false;
        for (const QString& shortcut : Shortcuts())
            WriteFile(shortcut, "[Desktop Entry]\n");
        WriteFile(UserIconPath(), "<svg/>");
        pelorin::platform::WriteRunEntry(Folder + "pelorin", "/autorun");
        st::ProgramPath.Write(Folder.toStdString());
        st::ServerPort.Write(Server().tcpPort);
        Session() = TplSession();
        Session().ServerAddress = Server().host;
        Session().ClientVersion = "1.0.0.1506";
    }
    QStringList Shortcuts() const {
        return {Env.Path("data/applications/펠로리.desktop"),
                Env.Home() + "/Desktop/펠로리.desktop"};
    }
    // True when both shortcuts, the run entry and the stored folder are all still there, which is
    // the state after a cancelled or failed uninstall. The icon is not checked.
    bool EverythingRemains() const {
        for (const QString& shortcut : Shortcuts())
            if (!QFileInfo::exists(shortcut))
                return false;
        return !pelorin::platform::ReadRunEntry().isEmpty() &&
               st::ProgramPath.Read("-") == Folder.toStdString();
    }
    // Also requires the icon to be gone, unlike EverythingRemains.
    bool UserEntriesRemoved() const {
        const QStringList items = Shortcuts() << UserIconPath();
        for (const QString& shortcut : items)
            if (QFileInfo::exists(shortcut))
                return false;
        // (Reading a setting creates the store again, so look at it first.)
        return !QFileInfo::exists(Env.Path("pelorin/settings.sqlite3")) &&
               pelorin::platform::ReadRunEntry().isEmpty() && st::ProgramPath.Read("-") == "-";
    }
    // The script started for the program folder, if any.
    QString StartedScript() const {
        // Looks only at the first matching folder, so the tests clear the run folder between
        // uninstalls. The result is empty when no script was started.
        const QStringList folders =
            QDir(Env.Path("run")).entryList({"pelorin-uninstall-*"}, QDir::Dirs);
        return folders.isEmpty() ? QString() : ReadFile(Env.Path("run/" + folders[0] + "/_del.sh"));
    }
    // Registers a member over LG02 with a fixed password and a name converted by K. Tests take the
    // reply body as the new member's id, with "0" or empty meaning the registration failed.
    std::string Join(const std::string& email) {
        pelorin::test::WireClient client;
        EXPECT_TRUE(client.Connect(Server().host, Server().tcpPort));
        client.SendRequest("LG02", {email, "pw1234", pelorin::K("김철수"), "ANY"});
        const auto reply = client.Receive();
        return reply ? reply->body : std::string();
    }
    // Any reply whose body is not exactly "0", a 0x01 byte and "ERROR_NONE" counts as a successful
    // login.
    bool CanLogIn(const std::string& email) {
        pelorin::test::WireClient client;
        EXPECT_TRUE(client.Connect(Server().host, Server().tcpPort));
        client.SendRequest("LG00", {email, "pw1234"});
        const auto reply = client.Receive();
        return reply && reply->body != std::string("0") + '\x01' + "ERROR_NONE";
    }

    pelorin::test::TempEnvironment Env;
    QString Folder;
};

// Cancel at the first question returns false and leaves every entry in place. No script is
// started.
TEST_F(UninstallTest, CancelAtTheFirstQuestionChangesNothing) {
    TplMessageBoxScript boxes({TplDialog::ResultCancel});
    EXPECT_FALSE(UninstallPelorin(nullptr));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, QStringLiteral("프로그램을 삭제하시겠습니까?"));
    EXPECT_TRUE(EverythingRemains());
    EXPECT_FALSE(Startup().UninstallStarted);
    EXPECT_TRUE(StartedScript().isEmpty());
}

// SetUp runs again each round to restore the installed state. The run folder is emptied at the end
// so StartedScript sees only the next round's script.
TEST_F(UninstallTest, WithoutTheAccountItRemovesTheEntriesAndStartsTheScript) {
    // Not logged in: Cancel at the account question, or OK with no login
    // following (no main window to log in from).
    for (int accountAnswer : {TplDialog::ResultCancel, TplDialog::ResultOk}) {
        SetUp();
        TplMessageBoxScript boxes({TplDialog::ResultOk, accountAnswer});
        EXPECT_TRUE(UninstallPelorin(nullptr)) << accountAnswer;
        // Three boxes: the removal question, the account question and the final message.
        ASSERT_EQ(boxes.Calls.size(), 3u);
        EXPECT_TRUE(boxes.Calls[1].Text.startsWith(
            QStringLiteral("사용하고 계신 사용자 아이디를 삭제하시겠습니까?")));
        EXPECT_EQ(boxes.Calls[2].Text, QStringLiteral("프로그램이 삭제되었습니다.\r\r저희 "
                                                      "펠로리를 이용해 주셔서 감사드립니다."));
        EXPECT_TRUE(UserEntriesRemoved());
        EXPECT_TRUE(Startup().UninstallStarted);
        const QString script = StartedScript();
        // The folder path contains no quote, so its quoted form is the path in single quotes.
        EXPECT_TRUE(script.contains("rm -f -- '" + Folder + "pelorin'")) << script.toStdString();
        // The script waits on this test process's own pid, which is why the program files still
        // exist below.
        EXPECT_TRUE(script.contains("pid=" + QString::number(QCoreApplication::applicationPid())));
        // The program's files wait for the program to end.
        EXPECT_TRUE(QFileInfo::exists(Folder + "pelorin"));
        QDir(Env.Path("run")).removeRecursively();
        QDir().mkpath(Env.Path("run"));
    }
}

// A real member registers and can log in. With the session marked logged in under that email and
// OK at both questions, LG06 deletes the account, and logging in fails afterwards.
TEST_F(UninstallTest, LoggedInMemberAccountIsDeletedWithLG06) {
    const std::string email = "uninstall-ok@example.kr";
    const std::string id = Join(email);
    ASSERT_FALSE(id.empty() || id == "0") << id;
    ASSERT_TRUE(CanLogIn(email));
    Session().LoggedIn = true;
    Session().MemberEmail = email;
    TplMessageBoxScript boxes({TplDialog::ResultOk, TplDialog::ResultOk});
    EXPECT_TRUE(UninstallPelorin(nullptr));
    ASSERT_EQ(boxes.Calls.size(), 3u);
    // The account question names the member's email.
    EXPECT_EQ(boxes.Calls[1].Text,
              QStringLiteral("uninstall-ok@example.kr 아이디를 삭제하시겠습니까?\r\r해당 아이디에 "
                             "관련된 모든 장터감시 및 관심물품 데이터가 삭제됩니다."));
    EXPECT_TRUE(UserEntriesRemoved());
    EXPECT_FALSE(CanLogIn(email));
}

// Without a login but with a main window, OK at the account question opens the account dialog
// through window.Parts.Account. After the faked login, the account is deleted as well.
TEST_F(UninstallTest, NotLoggedInTheLoginDialogComesAndTheAccountGoes) {
    const std::string email = "uninstall-login@example.kr";
    ASSERT_FALSE(Join(email).empty());
    TfrmplPelorin window;
    // The timer is stopped so the window starts no session of its own during the test.
    window.tmrMain->stop(); // no session start: only the login matters here
    // The account dialog answered as a member logging in would.
    struct LoginAccount final : AccountCommands {
        std::string Email;
        int Logins = 0;
        void AutoLogin(pelorin::net::TplSocket&) override {}
        bool ShowAccountDialog(int mode) override {
            ++Logins;
            EXPECT_EQ(mode, 0);
            Session().LoggedIn = true;
            Session().MemberEmail = Email;
            return true;
        }
        void StartMemberSession() override {}
    } account;
    account.Email = email;
    window.Parts.Account = &account;
    const int& logins = account.Logins;
    TplMessageBoxScript boxes({TplDialog::ResultOk, TplDialog::ResultOk});
    EXPECT_TRUE(UninstallPelorin(&window));
    EXPECT_EQ(logins, 1);
    ASSERT_EQ(boxes.Calls.size(), 3u);
    EXPECT_TRUE(UserEntriesRemoved());
    EXPECT_FALSE(CanLogIn(email));
}

// SetUp left LoggedIn false, yet with an email in the session the deletion is still tried. The
// server refuses it, the database-delay message is shown, UninstallPelorin returns false, and the
// entries and folder stay, with no script started.
TEST_F(UninstallTest, FailedAccountDeletionKeepsEverything) {
    // No session for this address: the server refuses LG06.
    Session().MemberEmail = "nobody@example.kr";
    TplMessageBoxScript boxes({TplDialog::ResultOk, TplDialog::ResultOk});
    EXPECT_FALSE(UninstallPelorin(nullptr));
    ASSERT_EQ(boxes.Calls.size(), 3u);
    // The third box is the failure message in place of the farewell message.
    EXPECT_EQ(boxes.Calls[2].Text,
              QStringLiteral("데이터베이스 처리가 지연되고 있습니다. 잠시 후 다시 이용해 주시기 "
                             "바랍니다.\r\r문제가 계속될 경우 관리자에게 문의해 주십시오."));
    EXPECT_TRUE(EverythingRemains());
    EXPECT_FALSE(Startup().UninstallStarted);
    EXPECT_TRUE(StartedScript().isEmpty());
}

} // namespace
