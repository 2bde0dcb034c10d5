#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace pelorin::platform {

// The file side of installing the program and of the restarts that chain
// the start-up (the installation's replace token, the smart update's swap),
// without dialogs: the start-up and the unattended commands show what these
// do. Folders carry a trailing separator.

// The new program of a smart update waiting in the program folder, and its
// copy during the swap ("sm" and "new", on Windows "sm.exe" and "new.exe").
extern const char kSwapFileName[];
extern const char kSwapCopyFileName[];

// Installs the program file programPath into folder: ProgramPath, the copy,
// the shortcuts in the menu and on the desktop (the old desktop one removed
// first), the autostart entry when AutoRun is 1; the shortcuts and the entry
// start the program with arguments. Returns whether the desktop shortcut
// was made (there may be no desktop folder).
bool InstallProgramFiles(const QString& folder, const QString& programPath,
                         const QStringList& arguments = {});

// Whether folder holds a copy of programPath (the same stamped version).
bool InstalledProgramMatches(const QString& folder, const QString& programPath);

// Removes the shortcuts in the menu and on the desktop and the autostart
// entry; returns what went (paths, or the Run value's name).
QStringList RemoveShortcutsAndRunEntry();

// Called between the attempts of the waiting loops (a pause, and on the
// window thread the pending events).
using BetweenAttempts = std::function<void()>;

// The smart-update swap in folder: kSwapFileName is copied to
// kSwapCopyFileName, the old program file deleted once no process runs it
// (a bounded number of attempts) and the copy renamed into its place.
// False when no program file is in place afterwards (the copy stays).
bool SwapInUpdatedProgram(const QString& folder, const BetweenAttempts& between);

// Deletes path while it exists, for a bounded number of attempts. A missing
// path, a folder or the running program itself ends the wait at once; with
// onlyStamped, so does a file without our version stamp (the replace token
// names a program file of ours and nothing else).
void DeleteReplacedFile(const QString& path, const QString& runningProgram, bool onlyStamped,
                        const BetweenAttempts& between);

} // namespace pelorin::platform
