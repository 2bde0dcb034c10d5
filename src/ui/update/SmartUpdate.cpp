/*
 * Connects the update check and the smart-update window to the session's web host and the program
 * folder. CheckForUpdates hands the host, the folder and a per-file version reader to the core
 * check. PendingUpdateList and UpdateHandedOver are function-local statics: the start-up fills the
 * first before ShowSmartUpdateWindow runs TfrmplSmartUpdate modally, and reads the second
 * afterwards. CurrentProgramStarter holds the launcher that the window uses for the swap program,
 * and by default it starts a detached process.
 */
#include "ui/update/SmartUpdate.h"

#include "core/update/FileList.h"
#include "core/update/VersionCheck.h"
#include "platform/FileVersion.h"
#include "ui/shell/Session.h"
#include "ui/update/SmartUpdateWindow.h"

#include <QProcess>

namespace pelorin::ui {

namespace {

// Startup's ExeFolder wins when it is set. Otherwise the folder of the running executable is used.
std::string ProgramFolder() {
    QString folder = Startup().ExeFolder;
    if (folder.isEmpty())
        folder = platform::RunningProgramFolder();
    return folder.toStdString();
}

// Passed by pointer to the core check, which calls it for each file it compares.
std::string StampedVersion(const std::filesystem::path& path) {
    return platform::GetFileVersionString(QString::fromStdString(path.string()));
}

// "sm", and the program it restarts, check the web host the update came
// from.
bool StartDetached(const QString& program, const QString& folder) {
    // The child gets the arguments "--web-host" and the current address, and starts in folder. The
    // result is false when the process could not be launched.
    return QProcess::startDetached(program, {QStringLiteral("--web-host"), WebHostAddress()},
                                   folder);
}

} // namespace

// A function-local static is created on first use, and every caller shares the same string.
std::string& PendingUpdateList() {
    static std::string list;
    return list;
}

bool& UpdateHandedOver() {
    static bool handedOver = false;
    return handedOver;
}

bool CheckForUpdates(std::string& actionList, std::string& error) {
    return update::CheckForUpdates(WebHostAddress().toStdString(), ProgramFolder(), &StampedVersion,
                                   actionList, error);
}

// Same check, with the error text thrown away.
bool CheckForUpdates(std::string& actionList) {
    std::string error;
    return CheckForUpdates(actionList, error);
}

QString VersionCheckFailedText() {
    return QStringLiteral("펠로리의 최신버전을 확인할 수 없습니다.\r\n\r\n프로그램이 오동작을 할 "
                          "경우 펠로리 홈페이지에서\r\n\r\n최신버전을 확인해 주시기 "
                          "바랍니다.\r\n\r\n(") +
           WebHostAddress() + QStringLiteral(")\r\n\r\n불편을 끼쳐드려 죄송합니다.");
}

// The session's ClientVersion is preferred. When it is empty, the version stamped in the running
// executable is used instead.
bool IsPublishedVersionCurrent(const std::string& pageText) {
    std::string version = Session().ClientVersion;
    if (version.empty())
        version = platform::GetFileVersionString(platform::RunningProgramPath());
    return update::IsPublishedVersionCurrent(pageText, version);
}

// exec blocks until the dialog is done. The dialog's constructor resets UpdateHandedOver to false,
// so the value returned here reflects this run only.
bool ShowSmartUpdateWindow(QWidget* owner) {
    TfrmplSmartUpdate window(owner);
    window.exec();
    return UpdateHandedOver();
}

ProgramStarter& CurrentProgramStarter() {
    static ProgramStarter starter = &StartDetached;
    return starter;
}

void SetProgramStarter(ProgramStarter starter) {
    // An empty starter brings back StartDetached, so this setter never leaves the slot empty.
    CurrentProgramStarter() = starter ? std::move(starter) : ProgramStarter(&StartDetached);
}

} // namespace pelorin::ui
