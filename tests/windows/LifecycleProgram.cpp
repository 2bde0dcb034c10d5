// The program's life on Windows, one step a run, through the functions the
// start-up, the smart-update window and the uninstall call (lifecycle.sh
// drives it under Wine against a native pelorind):
//   install FOLDER REPORT       the self-install into FOLDER (autostart on)
//   update WEBHOST REPORT       as the installed program: the version check
//                               and the update run, then "sm.exe" started
//   swap WEBHOST REPORT         as "sm.exe": the swap, then the new program
//   updated WEBHOST REPORT      as the new program: "sm.exe" deleted, the
//                               version check finds it current
//   uninstall REPORT            as the installed program: shortcuts,
//                               settings and Run value removed, "_del.bat"
//                               started, the program ends at once
//   removed REPORT              nothing of the installation is left in the
//                               registry, the shell folders or Templates
// Each step appends "ok ..." or "FAIL ..." lines to REPORT, a file outside
// the program folder, and exits with 1 when a check failed.
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/common/SettingsTable.h"
#include "core/update/UpdateRun.h"
#include "core/update/VersionCheck.h"
#include "platform/Autostart.h"
#include "platform/DesktopFolders.h"
#include "platform/FileVersion.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramInstall.h"
#include "platform/Shell.h"
#include "platform/UninstallScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <map>
#include <optional>

namespace {

using namespace pelorin;

class Report {
public:
    explicit Report(const QString& path) : file_(path) {
        file_.open(QIODevice::Append); // LF only: the driver reads it on Linux
    }
    void Check(bool ok, const QString& what) {
        failed_ = failed_ || !ok;
        file_.write(
            ((ok ? QStringLiteral("ok   ") : QStringLiteral("FAIL ")) + what + u'\n').toUtf8());
        file_.flush();
    }
    void Note(const QString& line) {
        file_.write((line + u'\n').toUtf8());
        file_.flush();
    }
    int Status() const { return failed_ ? 1 : 0; }

private:
    QFile file_;
    bool failed_ = false;
};

std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
}

std::string VersionOf(const std::filesystem::path& path) {
    return platform::GetFileVersionString(QString::fromStdWString(path.wstring()));
}

QString Program(const QString& folder) {
    return folder + QString::fromLatin1(platform::kProgramFileName);
}

QStringList Shortcuts() {
    QStringList paths;
    for (auto place : {platform::SpecialFolder::StartMenu, platform::SpecialFolder::Desktop})
        paths << platform::GetSpecialFolderPath(place) + platform::kShortcutName +
                     QString::fromLatin1(platform::kShortcutSuffix);
    return paths;
}

void Pause() {
    QThread::msleep(50);
}

// The version check against the web host; the action list, or nullopt.
std::optional<std::string> ActionList(const QString& webHost, const QString& folder,
                                      Report& report) {
    std::string actions;
    std::string error;
    const bool checked =
        update::CheckForUpdates(webHost.toStdString(), FsPath(folder), &VersionOf, actions, error);
    report.Check(checked, QStringLiteral("version check ") + QString::fromStdString(error));
    if (!checked)
        return std::nullopt;
    return actions;
}

int Install(const QStringList& args, Report& report) {
    const QString folder = platform::WithTrailingSlash(QDir::fromNativeSeparators(args.value(0)));
    const QString self = platform::RunningProgramPath();
    settings::AutoRun.Write(1);
    platform::InstallProgramFiles(folder, self);
    report.Check(platform::InstalledProgramMatches(folder, self),
                 QStringLiteral("program copied to ") + Program(folder));
    report.Note(QStringLiteral("installed version ") +
                QString::fromStdString(platform::GetFileVersionString(Program(folder))));
    report.Check(QString::fromStdString(Cp949ToUtf8(settings::ProgramPath.Read())) == folder,
                 QStringLiteral("ProgramPath names the folder"));
    report.Check(platform::ReadRunEntry() == QDir::toNativeSeparators(Program(folder)),
                 QStringLiteral("Run value ") + platform::ReadRunEntry());
    for (const QString& shortcut : Shortcuts())
        report.Check(QFileInfo::exists(shortcut), QStringLiteral("shortcut ") + shortcut);
    return report.Status();
}

int Update(const QStringList& args, Report& report) {
    const QString folder = platform::RunningProgramFolder();
    const std::optional<std::string> actions = ActionList(args.value(0), folder, report);
    if (!actions)
        return 1;
    report.Check(!actions->empty(),
                 QStringLiteral("an update waits: ") + QString::fromStdString(*actions));
    update::TplUpdateRun run(args.value(0).toStdString(), FsPath(folder), &VersionOf);
    const int result = run.RunUpdate(*actions);
    report.Check(result == update::UpdateSucceeded && run.MainProgramStaged(),
                 QStringLiteral("update run ended with %1 %2")
                     .arg(result)
                     .arg(QString::fromStdString(run.ErrorText())));
    if (report.Status() != 0)
        return 1;
    // The window's end of the run: "sm.exe" takes over, this program ends.
    const QString swap = folder + QString::fromLatin1(platform::kSwapFileName);
    report.Check(QProcess::startDetached(
                     swap, {QStringLiteral("swap"), args.value(0), args.value(1)}, folder),
                 QStringLiteral("started ") + swap);
    return report.Status();
}

int Swap(const QStringList& args, Report& report) {
    const QString folder = platform::RunningProgramFolder();
    report.Check(platform::SwapInUpdatedProgram(folder, &Pause),
                 QStringLiteral("swapped in ") + Program(folder));
    if (report.Status() != 0)
        return 1;
    report.Check(QProcess::startDetached(Program(folder),
                                         {QStringLiteral("updated"), args.value(0), args.value(1)},
                                         folder),
                 QStringLiteral("restarted ") + Program(folder));
    return report.Status();
}

int Updated(const QStringList& args, Report& report) {
    const QString folder = platform::RunningProgramFolder();
    const QString swap = folder + QString::fromLatin1(platform::kSwapFileName);
    platform::DeleteReplacedFile(swap, platform::RunningProgramPath(), false, &Pause);
    report.Check(!QFileInfo::exists(swap), QStringLiteral("deleted ") + swap);
    report.Note(QStringLiteral("updated version ") +
                QString::fromStdString(platform::GetFileVersionString(Program(folder))));
    const std::optional<std::string> actions = ActionList(args.value(0), folder, report);
    report.Check(actions && actions->empty(), QStringLiteral("current after the update: ") +
                                                  QString::fromStdString(actions.value_or("")));
    report.Note(QStringLiteral("done update"));
    return report.Status();
}

int Uninstall(const QStringList&, Report& report) {
    for (const QString& item : platform::RemoveShortcutsAndRunEntry())
        report.Note(QStringLiteral("removed ") + item);
    DeleteSettingsKey();
    QString error;
    const QString script = platform::StartUninstallScript(
        platform::RunningProgramFolder(), QCoreApplication::applicationPid(), error);
    report.Check(!script.isEmpty(), QStringLiteral("started ") + script + error);
    return report.Status();
}

int Removed(const QStringList&, Report& report) {
    for (const QString& shortcut : Shortcuts())
        report.Check(!QFileInfo::exists(shortcut), QStringLiteral("no shortcut ") + shortcut);
    report.Check(platform::ReadRunEntry().isEmpty(), QStringLiteral("no Run value"));
    report.Check(settings::ProgramPath.Read().empty() && settings::AutoRun.Read() == 0,
                 QStringLiteral("no settings"));
    const QString script = platform::GetSpecialFolderPath(platform::SpecialFolder::Templates) +
                           QStringLiteral("_del.bat");
    // The script deletes itself last, just after the program folder.
    for (int attempt = 0; attempt < 200 && QFileInfo::exists(script); ++attempt)
        Pause();
    report.Check(!QFileInfo::exists(script), QStringLiteral("no ") + script);
    return report.Status();
}

} // namespace

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const std::map<QString, int (*)(const QStringList&, Report&)> steps = {
        {QStringLiteral("install"), &Install},     {QStringLiteral("update"), &Update},
        {QStringLiteral("swap"), &Swap},           {QStringLiteral("updated"), &Updated},
        {QStringLiteral("uninstall"), &Uninstall}, {QStringLiteral("removed"), &Removed}};
    const auto step = steps.find(args.value(0));
    if (step == steps.end() || args.size() < 2)
        return 2;
    args.removeFirst();
    Report report(args.last());
    return step->second(args, report);
}
