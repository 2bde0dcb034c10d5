/*
 * Carries out the unattended install and uninstall from the command line. RunSilentInstall refuses
 * the folder in a fixed order (no folder given, packaged install, path the settings cannot keep,
 * an existing non-folder, nearest existing folder not accepted by the folder check) before
 * anything is written, then copies the program, checks the copy, installs shortcuts and the
 * autostart entry and reports each shortcut. Progress goes to standard output through Say and the
 * single failure line to standard error through Fail, which also yields the exit status.
 * RunSilentUninstall turns UninstallPelorinSilently's text into a status.
 */
#include "ui/setup/Unattended.h"

#include "platform/DesktopFolders.h"
#include "platform/ProgramFolder.h"
#include "platform/Shell.h"
#include "ui/setup/StartupChain.h"
#include "ui/setup/Uninstall.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace pelorin::ui {

namespace {

// Flushes after each line so the lines appear at once even when standard output is a pipe.
void Say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Returns status so a caller can report and leave in one statement.
int Fail(int status, const QString& line) {
    std::fprintf(stderr, "pelorin_setup: %s\n", line.toLocal8Bit().constData());
    return status;
}

// The nearest folder of path that exists: the one the checks look at.
QString ExistingAncestor(QString path) {
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

} // namespace

int RunSilentInstall(const QString& folderArgument, const QString& programPath) {
    if (folderArgument.isEmpty())
        return Fail(kStatusUsage, QStringLiteral("--silent needs --folder DIR"));
    if (platform::IsPackagedInstall(Startup().ExeFolder))
        return Fail(kStatusFolderRefused,
                    QStringLiteral("this program was installed by the package manager and runs "
                                   "where it is; there is nothing to install"));
    // A relative folder is resolved against the current directory; cleanPath removes "..", "." and
    // the trailing slash so every check below sees one form.
    const QString cleaned = QDir::cleanPath(QDir().absoluteFilePath(folderArgument));
    const QString folder = platform::WithTrailingSlash(cleaned);
    // Paths are kept in the settings as code page 949.
    if (FromCp949(ToCp949(folder)) != folder)
        return Fail(kStatusFolderRefused,
                    folder + QStringLiteral(": the path has characters the settings cannot keep"));
    // A missing path is allowed, since the install creates the folder; only an existing file in
    // its place is refused.
    const QFileInfo existing(cleaned);
    if (existing.exists() && !existing.isDir())
        return Fail(kStatusFolderRefused, folder + QStringLiteral(": not a folder"));
    // The folder check runs on the nearest existing folder because the target itself may not exist
    // yet.
    const QString checked = ExistingAncestor(cleaned);
    const platform::FolderCheck check = platform::CheckProgramFolder(checked);
    // The check's message may hold line breaks; converting them and calling simplified makes it
    // the one line written to standard error.
    if (check != platform::FolderCheck::Accepted)
        return Fail(kStatusFolderRefused,
                    folder + QStringLiteral(": ") +
                        WithQtLineBreaks(platform::FolderCheckMessage(check)).simplified());

    // The copy first: nothing else is written when it fails.
    platform::CopyProgramTo(folder, programPath);
    // Success is judged by InstalledProgramMatches, not by the copy call itself.
    if (!InstalledProgramMatches(folder, programPath))
        return Fail(kStatusFailed, QStringLiteral("could not copy the program to ") + folder);
    // InstallProgram's answer about the desktop shortcut is not used; the loop below looks at the
    // shortcut files themselves.
    InstallProgram(folder, programPath, WebHostArguments());
    Say(QStringLiteral("installed ") + folder + QString::fromLatin1(platform::kProgramFileName));
    // A missing start menu shortcut fails the install (the program is already copied by then); a
    // missing desktop shortcut is only reported, since there may be no desktop folder.
    for (auto place : {platform::SpecialFolder::StartMenu, platform::SpecialFolder::Desktop}) {
        const QString shortcut = platform::GetSpecialFolderPath(place) + platform::kShortcutName +
                                 QString::fromLatin1(platform::kShortcutSuffix);
        if (QFileInfo::exists(shortcut))
            Say(QStringLiteral("shortcut ") + shortcut);
        else if (place == platform::SpecialFolder::Desktop)
            Say(QStringLiteral("no desktop folder: no desktop shortcut"));
        else
            return Fail(kStatusFailed, QStringLiteral("could not write ") + shortcut);
    }
    return kStatusOk;
}

int RunSilentUninstall() {
    const QString error = UninstallPelorinSilently();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "pelorin: %s\n", error.toLocal8Bit().constData());
        return kStatusFailed;
    }
    return kStatusOk;
}

} // namespace pelorin::ui
