/*
 * Carries out the file work of installing and updating: it records the folder, copies the program,
 * creates the shortcuts and the autostart entry, removes them again, and swaps in a smart-update
 * file. All the waiting loops share kAttempts and a BetweenAttempts callback from the caller. The
 * callback runs between failed tries, so the caller decides the pause and can keep its event loop
 * going. Paths are built by plain concatenation, so folders must already end in a separator.
 */
#include "platform/ProgramInstall.h"

#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "platform/Autostart.h"
#include "platform/DesktopFolders.h"
#include "platform/FileVersion.h"
#include "platform/Shell.h"

#include <QFile>
#include <QFileInfo>

namespace pelorin::platform {

namespace st = pelorin::settings;

namespace {

// Attempts of the waiting loops (the old program file during the swap; the
// same bound for the loops that would otherwise wait for ever).
constexpr int kAttempts = 70;

QString ProgramFileName() {
    return QString::fromLatin1(kProgramFileName);
}

// Canonical paths resolve symlinks and "..". A path that does not exist gives empty text and so
// never matches, not even another missing file.
bool SameFile(const QString& a, const QString& b) {
    const QString left = QFileInfo(a).canonicalFilePath();
    return !left.isEmpty() && left == QFileInfo(b).canonicalFilePath();
}

} // namespace

bool InstallProgramFiles(const QString& folder, const QString& programPath,
                         const QStringList& arguments) {
    // The folder is stored in CP949 before anything is copied, so the setting is written even when
    // the copy then fails.
    st::ProgramPath.Write(Utf8ToCp949(folder.toStdString()));
    CopyProgramTo(folder, programPath);
    DeleteDesktopShortcut();
    const QString target = folder + ProgramFileName();
    const QString words = JoinCommandArguments(arguments);
    CreateShortcut(QStringLiteral("StartMenu"), kShortcutName, target, words, folder);
    // Only the desktop result is returned; a failed menu shortcut is not reported.
    const bool desktop =
        CreateShortcut(QStringLiteral("Desktop"), kShortcutName, target, words, folder);
    // The autostart entry is written only when the stored AutoRun value is exactly 1.
    if (st::AutoRun.Read() == 1)
        WriteRunEntry(target, words);
    return desktop;
}

bool InstalledProgramMatches(const QString& folder, const QString& programPath) {
    const QString target = folder + ProgramFileName();
    return QFileInfo(target).isFile() &&
           GetFileVersionString(target) == GetFileVersionString(programPath);
}

QStringList RemoveShortcutsAndRunEntry() {
    QStringList removed;
    for (auto folder : {SpecialFolder::StartMenu, SpecialFolder::Desktop}) {
        const QString dir = GetSpecialFolderPath(folder);
        const QString shortcut = dir + kShortcutName + QString::fromLatin1(kShortcutSuffix);
        // A shortcut is listed only when it existed and its removal succeeded; an empty folder
        // path is skipped, so no relative path is tried.
        if (!dir.isEmpty() && QFileInfo::exists(shortcut) && QFile::remove(shortcut))
            removed << shortcut;
    }
    // (On Linux the entry is a file, which may be there without a command.)
    const auto present = [] {
        // The entry counts as present when it has an Exec command or when its file exists at all.
        return !ReadRunEntry().isEmpty() || QFileInfo::exists(RunEntryPath());
    };
    if (present()) {
        DeleteRunEntry();
        // Listed only when the deletion actually made the entry disappear.
        if (!present())
            removed << RunEntryPath();
    }
    return removed;
}

bool SwapInUpdatedProgram(const QString& folder, const BetweenAttempts& between) {
    const QString swap = folder + QString::fromLatin1(kSwapFileName);
    const QString copy = folder + QString::fromLatin1(kSwapCopyFileName);
    const QString program = folder + ProgramFileName();
    // A leftover copy from an earlier swap is removed first, because QFile::copy does not
    // overwrite an existing file.
    QFile::remove(copy);
    QFile::copy(swap, copy);

    // The old program may still be ending: its file goes once it has ended,
    // so that the restarted program finds the single instance free.
    for (int attempt = 0; attempt < kAttempts && QFileInfo::exists(program); ++attempt) {
        // Adds owner write permission to the old file before the removal is tried.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::WriteOwner);
        // The file is removed only when no process runs it; otherwise the loop waits through
        // between() and tries again, at most kAttempts times.
        if (!IsProgramFileRunning(program))
            QFile::remove(program);
        between();
    }
    // The old file is still there: the copy is left in place and false is returned.
    if (QFileInfo::exists(program))
        return false;
    for (int attempt = 0; attempt < kAttempts && QFileInfo::exists(copy); ++attempt) {
        // The rename is retried at most kAttempts times, and the loop also stops once the copy no
        // longer exists.
        if (QFile::rename(copy, program))
            break;
        between();
    }
    // Success means a regular program file is in place afterwards, however it got there.
    return QFileInfo(program).isFile();
}

void DeleteReplacedFile(const QString& path, const QString& runningProgram, bool onlyStamped,
                        const BetweenAttempts& between) {
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    if (!file.isFile() || SameFile(path, runningProgram) ||
        (onlyStamped && GetFileVersionString(file.absoluteFilePath()).empty()))
        return;
    // Stops as soon as a removal succeeds or the file has gone some other way.
    for (int attempt = 0; attempt < kAttempts && QFileInfo::exists(path); ++attempt) {
        if (QFile::remove(path))
            break;
        between();
    }
}

} // namespace pelorin::platform
