/*
 * Removes the program for the user, with questions or unattended. The interactive path asks first,
 * may open the login dialog to learn the account, sends LG06 on a worker thread, and only then
 * removes the shortcuts, icon, settings and autostart entry, marks Startup().UninstallStarted and
 * starts the detached script that waits for this process. The unattended path skips the questions
 * and the account, and prints each removed item and each file the script will delete.
 * RemoveUserEntries is shared by both; package-managed installs keep their program files in both
 * paths.
 */
#include "ui/setup/Uninstall.h"

#include "core/common/Settings.h"
#include "core/common/SqliteSettings.h"
#include "core/net/TplSocket.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramInstall.h"
#include "platform/Shell.h"
#include "platform/UninstallScript.h"
#include "ui/app/MainWindow.h"
#include "ui/setup/StartupChain.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace pelorin::ui {

namespace {

const QString kUninstallQuestion = QStringLiteral("프로그램을 삭제하시겠습니까?");
const QString kAccountWarning =
    QStringLiteral("해당 아이디에 관련된 모든 장터감시 및 관심물품 데이터가 삭제됩니다.");
const QString kDeleteAccountFailed =
    QStringLiteral("데이터베이스 처리가 지연되고 있습니다. 잠시 후 다시 이용해 주시기 "
                   "바랍니다.\r\r문제가 계속될 경우 관리자에게 문의해 주십시오.");
const QString kUninstalled =
    QStringLiteral("프로그램이 삭제되었습니다.\r\r저희 펠로리를 이용해 주셔서 감사드립니다.");
const QString kPackagedNote = QStringLiteral(
    "프로그램 파일은 패키지 관리자로 설치되었습니다.\r\r패키지 관리자에서 pelorin 패키지를 "
    "삭제해 주세요.");

// Only OK counts as yes; any other result, such as Escape or the close button, counts as no.
bool Ask(QWidget* owner, const QString& text) {
    return ShowMessageBox(owner, text, {}, true) == TplDialog::ResultOk;
}

// The first top-level window of the main window's type; nullptr when there is none, and then no
// login dialog can be opened.
TfrmplPelorin* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TfrmplPelorin*>(widget))
            return window;
    return nullptr;
}

// The account question; true when the account is to be deleted (a member is
// logged in then).
bool WantsAccountDeleted(QWidget* owner) {
    // A logged-in member is asked about that account by name; the address is kept in code page 949
    // and converted for display.
    const std::string email = Session().MemberEmail;
    if (!email.empty())
        return Ask(owner, FromCp949(email) + QStringLiteral(" 아이디를 삭제하시겠습니까?\r\r") +
                              kAccountWarning);
    // Nobody is logged in: after a yes, the main window's login is opened, and the answer depends
    // on whether it left a member logged in.
    if (!Ask(owner, QStringLiteral("사용하고 계신 사용자 아이디를 삭제하시겠습니까?\r\r확인을 "
                                   "누르시면 로그인창이 나타납니다.\r\r") +
                        kAccountWarning))
        return false;
    if (TfrmplPelorin* window = MainWindow())
        window->rbbLoginClick();
    // A cancelled or failed login leaves the address empty, so no account is deleted and the
    // uninstall goes on.
    return !Session().MemberEmail.empty();
}

// LG06 for the logged-in member; false when the exchange failed.
bool DeleteAccount() {
    // The worker thread reads only these locals, not Session().
    const std::string address = Session().ServerAddress;
    const std::string request = "LG06" + Session().MemberEmail;
    const std::string prefix = Session().ClientVersion;
    int errorCode = 0;
    // A failed connect or send skips the reply; the reply's body and code are not examined, only
    // the socket's ErrorCode, with 0 meaning success.
    RunWithBusyCursor([&] {
        net::TplSocket socket(prefix);
        std::string body, code;
        if (socket.Connect(address, net::kConnectTimeoutMs, net::kReadTimeoutMs) &&
            socket.SendRequest(request))
            socket.ReceiveReply(body, code);
        errorCode = socket.ErrorCode;
    });
    return errorCode == 0;
}

// The settings store: the key, then its file and the folder when nothing
// else is left in them.
QStringList RemoveSettings() {
    DeleteSettingsKey();
    const QString file =
        QString::fromStdString(SqliteSettingsBackend::DefaultDatabaseFile().string());
    QStringList removed;
    // Besides the database file, SQLite's companion files are removed; only the main file is
    // reported.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (QFile::remove(file + QString::fromLatin1(suffix)) && *suffix == '\0')
            removed << file;
    const QDir folder = QFileInfo(file).dir();
    // rmdir succeeds only on an empty folder, and only a folder named pelorin is tried.
    if (folder.dirName() == QStringLiteral("pelorin") && QDir().rmdir(folder.path()))
        removed << folder.path();
    return removed;
}

// Shortcuts with their icon, settings and the autostart entry; returns what
// went.
QStringList RemoveUserEntries() {
    // The list of removed paths is printed by the unattended form; the interactive form ignores
    // it.
    QStringList removed = platform::RemoveShortcutsAndRunEntry();
    const QString icon = UserIconPath();
    // The exists test keeps a missing icon off the list.
    if (QFileInfo::exists(icon) && QFile::remove(icon))
        removed << icon;
    removed << RemoveSettings();
    return removed;
}

void Print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

bool UninstallPelorin(QWidget* owner) {
    if (!Ask(owner, kUninstallQuestion))
        return false;
    // Nothing has been changed when this returns false: the entries are removed only after both
    // questions and the account deletion.
    if (WantsAccountDeleted(owner) && !DeleteAccount()) {
        ShowMessageBox(owner, kDeleteAccountFailed);
        return false;
    }

    RemoveUserEntries();
    ShowMessageBox(owner, kUninstalled);
    TplStartup& startup = Startup();
    // Set for packaged installs too, so the caller ends without saving in every case past this
    // point.
    startup.UninstallStarted = true;
    const QString folder = startup.ExeFolder;
    if (platform::IsPackagedInstall(folder)) {
        ShowMessageBox(owner, kPackagedNote);
        return true;
    }
    const QString program = folder + QString::fromLatin1(platform::kProgramFileName);
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::WriteOwner);
    QString error;
    // The script receives this process's id so it can wait for it to end. An empty script path
    // means it did not start; the error text is not shown, only the folder to delete by hand, and
    // the uninstall still counts as begun.
    if (platform::StartUninstallScript(folder, QCoreApplication::applicationPid(), error).isEmpty())
        ShowMessageBox(owner, QStringLiteral("프로그램 파일을 삭제하지 못했습니다.\r\r아래의 "
                                             "폴더를 직접 삭제해 주세요.\r\r") +
                                  folder);
    return true;
}

// An explicit folder is made absolute; without one the running program's folder is used.
QString UninstallPelorinSilently(const QString& programFolder) {
    const QString folder = platform::WithTrailingSlash(
        programFolder.isEmpty() ? Startup().ExeFolder
                                : QFileInfo(programFolder).absoluteFilePath());
    if (folder.isEmpty())
        return QStringLiteral("the program folder is not known");
    for (const QString& item : RemoveUserEntries())
        Print(QStringLiteral("removed ") + item);
    Startup().UninstallStarted = true;
    // A package-managed install counts as a success: its files are left to the package manager.
    if (platform::IsPackagedInstall(folder)) {
        Print(QStringLiteral("the program files belong to the package pelorin; remove it with "
                             "the package manager (apt remove pelorin)"));
        return {};
    }
    QString error;
    const QString script =
        platform::StartUninstallScript(folder, QCoreApplication::applicationPid(), error);
    // The script's error becomes the one failure line; the user entries are already gone by then.
    if (script.isEmpty())
        return error;
    // Lists only files that exist now; they are deleted by the script after this process ends.
    for (const QString& name : platform::UninstalledFileNames())
        if (QFileInfo::exists(folder + name))
            Print(QStringLiteral("removing ") + folder + name +
                  QStringLiteral(" once pelorin has ended"));
    Print(QStringLiteral("removing the folder ") + folder +
          QStringLiteral(" if nothing else is left in it"));
    return {};
}

} // namespace pelorin::ui
