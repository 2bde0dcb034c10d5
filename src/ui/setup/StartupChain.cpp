/*
 * Decides what happens at start-up before any main window opens. RunStartupSteps removes old
 * system-wide entries and reads the token in the first argument. Then, going by its own file name,
 * it either checks the installation or finishes a smart-update swap. The installation check keeps
 * going from the stored folder when the program already runs there; otherwise it installs into a
 * kept or newly chosen folder and restarts from it. Dialogs, messages, process starts and pauses
 * only go through TplStartupActions, so a caller can swap them. The returned outcome names the
 * first window to open and the exit code.
 */
#include "ui/setup/StartupChain.h"

#include "core/common/SettingsTable.h"
#include "platform/DesktopFolders.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramInstall.h"
#include "platform/Shell.h"
#include "ui/setup/FolderDialog.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Session.h"
#include "ui/update/SmartUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

namespace pelorin::ui {

namespace st = pelorin::settings;

namespace {

// Pause between the attempts of the waiting loops.
constexpr int kPauseMs = 50;

QString ProgramFileName() {
    return QString::fromLatin1(platform::kProgramFileName);
}

void ProcessPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Between two attempts, pending events are handled and then 50 ms pass. actions is held by
// reference, so the returned function must not outlive it.
platform::BetweenAttempts BetweenAttempts(TplStartupActions& actions) {
    return [&actions] {
        ProcessPendingEvents();
        actions.Pause(kPauseMs);
    };
}

// Canonical paths resolve links, '.' and '..'. A folder that does not exist gives an empty path,
// so it never counts as the same folder, not even as itself.
bool SameFolder(const QString& a, const QString& b) {
    const QString left = QFileInfo(a).canonicalFilePath();
    return !left.isEmpty() && left == QFileInfo(b).canonicalFilePath();
}

} // namespace

const QString kNoFolderMessage = QStringLiteral(
    "펠로리 폴더를 설정하신 후 사용해 주시기 바랍니다.\r\r펠로리 프로그램을 종료합니다.");
const QString kSwapFailedMessage = QStringLiteral(
    "펠로리 스마트업데이트가 비정상적으로 종료되었습니다.\r\n\r\n잠시 후 다시 이용해 주시기 "
    "바랍니다.\r\n\r\n문제가 지속될 시 펠로리 설치폴더를 삭제하신 후 \r\n\r\n펠로리 "
    "홈페이지에서 최신버전을 다운로드하신 후 \r\n\r\n재설치를 해 주시기 바랍니다. "
    "\r\n\r\n불편을 끼쳐드려 죄송합니다.");
const QString kSwapFailedTitle = QStringLiteral("펠로리 스마트업데이트");
const QString kVersionCheckFailedTitle = QStringLiteral("펠로리 버전확인 오류");

QString ExistingFolderQuestion(const QString& folder) {
    return QStringLiteral("이미 설정하신 펠로리 폴더가 있습니다.\r\n") + folder +
           QStringLiteral("\r\n\r\n확인을 누르시면 이전 폴더를 계속 사용합니다.\r\n\r\n"
                          "취소를 누르시면 펠로리 폴더를 새로 설정합니다.");
}

QString InstalledMessage(const QString& folder, bool desktopShortcut) {
    // Without a desktop folder no shortcut was made there: not said.
    return QStringLiteral("아래의 폴더에 펠로리 프로그램이 복사되었습니다.\r\n") + folder +
           (desktopShortcut
                ? QStringLiteral("\r\n\r\n바탕화면에 펠로리 단축아이콘이 생성되었습니다.")
                : QString()) +
           QStringLiteral("\r\n\r\n확인버튼을 누르시면 프로그램이 다시 시작됩니다.");
}

QString CopyFailedMessage(const QString& folder) {
    return QStringLiteral("아래의 폴더에 펠로리 프로그램을 복사하지 못했습니다.\r\n") + folder +
           QStringLiteral("\r\n\r\n다른 폴더를 선택해 주세요.");
}

// The box is built but not run; the caller executes it or hands it to a screenshot.
std::unique_ptr<QMessageBox> SystemMessageBox(const QString& text, const QString& title) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, WithQtLineBreaks(text),
                                             QMessageBox::Ok);
    return box;
}

// CheckForUpdates stays empty here, which VersionCheck takes as Current.
TplStartupActions TplStartupActions::Defaults() {
    TplStartupActions actions;
    actions.SelectProgramFolder = [](bool* declined) { return ui::SelectProgramFolder(declined); };
    actions.SystemMessage = [](const QString& text, const QString& title) {
        auto box = SystemMessageBox(text, title);
        box->exec();
    };
    actions.StartProgram = [](const QString& program, const QStringList& arguments,
                              const QString& folder) {
        return QProcess::startDetached(program, arguments, folder);
    };
    actions.Pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    return actions;
}

void CleanUpOldInstall() {
    // An installation for every user kept its start with the session and its
    // menu shortcut in the system folders; remove them where we may.
    QStringList configDirs =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    if (configDirs.isEmpty())
        configDirs = {QStringLiteral("/etc/xdg")};
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    QStringList entries;
    for (const QString& dir : configDirs)
        entries << dir + QStringLiteral("/autostart/pelorin.desktop");
    for (const QString& dir : dataDirs)
        entries << dir + QStringLiteral("/applications/") + platform::kShortcutName +
                       QStringLiteral(".desktop");
    for (const QString& entry : entries) {
        // Relative entries are skipped, as the XDG rules ignore relative paths, and missing files
        // need nothing done.
        if (!QFileInfo(entry).isAbsolute() || !QFileInfo::exists(entry))
            continue;
        // The first file that cannot be removed ends the clean-up, and later entries are left in
        // place.
        if (!QFile::remove(entry))
            return;
    }
}

void DeleteReplacedFile(const QString& path, const QString& runningProgram,
                        TplStartupActions& actions, bool onlyStamped) {
    platform::DeleteReplacedFile(path, runningProgram, onlyStamped, BetweenAttempts(actions));
}

QString UserIconPath() {
    return platform::DataHome() + QStringLiteral("/icons/hicolor/scalable/apps/pelorin.svg");
}

// The icon in the user's data home is replaced on every install, readable by all and writable only
// by the owner. A failed icon copy does not change the result, which is that of
// InstallProgramFiles. InstallAndRestart takes that result as whether a desktop shortcut was made.
bool InstallProgram(const QString& folder, const QString& programPath,
                    const QStringList& arguments) {
    InitUiResources();
    const QString icon = UserIconPath();
    if (QDir().mkpath(QFileInfo(icon).path())) {
        QFile::remove(icon);
        if (QFile::copy(QStringLiteral(":/pelorin/app.svg"), icon))
            QFile::setPermissions(icon, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    return platform::InstallProgramFiles(folder, programPath, arguments);
}

bool InstalledProgramMatches(const QString& folder, const QString& programPath) {
    return platform::InstalledProgramMatches(folder, programPath);
}

// A failed swap shows its warning and gives exit code 1. Otherwise the program in folder starts
// with the smart-update token before the carried arguments, and 0 is returned.
int SwapSmartUpdate(const QString& folder, TplStartupActions& actions,
                    const QStringList& carriedArguments) {
    if (!platform::SwapInUpdatedProgram(folder, BetweenAttempts(actions))) {
        actions.SystemMessage(kSwapFailedMessage, kSwapFailedTitle);
        return 1;
    }
    actions.StartProgram(folder + ProgramFileName(),
                         QStringList{kSmartUpdateToken} + carriedArguments, folder);
    return 0;
}

namespace {

// A failed check still opens the main window, after its warning; only a waiting update opens the
// smart-update window first.
TplStartupOutcome VersionCheck(TplStartupActions& actions) {
    const TplVersionCheck check =
        actions.CheckForUpdates ? actions.CheckForUpdates() : TplVersionCheck::Current;
    switch (check) {
    case TplVersionCheck::Failed:
        actions.SystemMessage(VersionCheckFailedText(), kVersionCheckFailedTitle);
        return {TplFirstWindow::Main, 0};
    case TplVersionCheck::Current:
        return {TplFirstWindow::Main, 0};
    case TplVersionCheck::UpdateWaiting:
        return {TplFirstWindow::SmartUpdate, 0};
    }
    // Reached only for a value outside the three cases.
    return {TplFirstWindow::Main, 0};
}

// Installs into folder and restarts from there; false (nothing installed, no
// restart) when the program could not be copied there.
bool InstallAndRestart(const QString& folder, const QString& programPath,
                       TplStartupActions& actions, const QStringList& carried) {
    // The copy first: a folder that cannot take it gets no shortcuts.
    platform::CopyProgramTo(folder, programPath);
    // The copy is compared with the running program. On a mismatch a message asks for another
    // folder, and nothing more is installed.
    if (!InstalledProgramMatches(folder, programPath)) {
        ShowMessageBox(nullptr, CopyFailedMessage(folder));
        return false;
    }
    const bool desktopShortcut = InstallProgram(folder, programPath, carried);
    ShowMessageBox(nullptr, InstalledMessage(folder, desktopShortcut));

    const QString exeFolder = Startup().ExeFolder;
    QStringList arguments;
    // Restarting from another folder passes the replace token and the file to delete there. That
    // file is the name _tmp.tmp when running as the setup program (file names compared without
    // case), otherwise this program's absolute path. Restarting in place passes neither.
    if (!SameFolder(folder, exeFolder)) {
        const bool setup = QFileInfo(programPath).fileName().toUpper() == kSetupFileName.toUpper();
        arguments << kReplaceToken
                  << (setup ? QStringLiteral("_tmp.tmp")
                            : QFileInfo(programPath).absoluteFilePath());
    }
    arguments << carried;
    actions.StartProgram(folder + ProgramFileName(), arguments, folder);
    return true;
}

// Returns None when the program restarted from the folder or gave up. Exit code 1 comes after a
// declined agreement or an empty choice. The loop goes on until one of these outcomes or the
// version check ends it.
TplStartupOutcome InstallationCheck(const QString& programPath, TplStartupActions& actions,
                                    const QStringList& carried) {
    const QString exeFolder = Startup().ExeFolder;
    // A program installed by the package manager runs where it is and is
    // updated by the package manager as well.
    if (platform::IsPackagedInstall(exeFolder))
        return {TplFirstWindow::Main, 0};

    // The folder kept in the settings, read with the exe folder passed in code page 949, converted
    // back and given a trailing slash.
    QString folder =
        platform::WithTrailingSlash(FromCp949(st::ProgramPath.Read(ToCp949(exeFolder))));
    for (;;) {
        if (platform::IsUsableInstallFolder(folder)) {
            // The program already runs from the kept folder, so only the version check remains.
            if (SameFolder(folder, exeFolder))
                return VersionCheck(actions);
            if (ShowMessageBox(nullptr, ExistingFolderQuestion(folder), {}, true) ==
                    TplDialog::ResultOk &&
                InstallAndRestart(folder, programPath, actions, carried))
                return {TplFirstWindow::None, 0};
            // Cancel, or a failed copy into the kept folder, clears the folder so the next pass
            // asks for a new one.
            folder.clear();
            continue;
        }
        bool declined = false;
        folder = platform::WithTrailingSlash(actions.SelectProgramFolder(&declined));
        if (declined)
            return {TplFirstWindow::None, 1};
        if (folder.isEmpty()) {
            ShowMessageBox(nullptr, kNoFolderMessage);
            return {TplFirstWindow::None, 1};
        }
        if (InstallAndRestart(folder, programPath, actions, carried))
            return {TplFirstWindow::None, 0};
        // A folder the copy failed in leads back to the picker.
        folder.clear();
    }
}

} // namespace

// Tokens are compared without case, and no arguments give an empty token. The developer token
// opens the main window without any installation or file-name check. A program file named as none
// of the program, the setup program or the swap file ends with no window and exit code 0.
TplStartupOutcome RunStartupSteps(const QStringList& arguments, const QString& programPath,
                                  TplStartupActions& actions, const QStringList& carried) {
    CleanUpOldInstall();
    InitStartupValues();
    TplStartup& startup = Startup();
    startup.AutoRunMode = false;
    startup.ExeFolder = platform::WithTrailingSlash(QFileInfo(programPath).absolutePath());

    const QString token = arguments.value(0).toUpper();
    if (token == kDeveloperToken)
        return {TplFirstWindow::Main, 0};
    if (token == kReplaceToken) {
        DeleteReplacedFile(arguments.value(1), programPath, actions, true);
    } else if (token == kSmartUpdateToken) {
        // After a smart update, the swap file in the program's own folder is removed whether
        // stamped or not, and so is the desktop shortcut.
        DeleteReplacedFile(startup.ExeFolder + kSwapFileName, programPath, actions, false);
        platform::DeleteDesktopShortcut();
    } else if (token == kAutoRunToken) {
        startup.AutoRunMode = true;
    }

    const QString name = QFileInfo(programPath).fileName().toUpper();
    if (name == ProgramFileName().toUpper() || name == kSetupFileName.toUpper())
        return InstallationCheck(programPath, actions, carried);
    if (name == kSwapFileName.toUpper())
        return {TplFirstWindow::None, SwapSmartUpdate(startup.ExeFolder, actions, carried)};
    return {TplFirstWindow::None, 0};
}

} // namespace pelorin::ui
