#pragma once

#include "platform/ProgramInstall.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMessageBox;

namespace pelorin::ui {

// The start-up of the program before its first window: clean-up of an older
// machine-wide installation, the command-line tokens, the program file's own
// name deciding between installing, swapping in a smart-updated program and
// running, the installation check with its questions and the version check.
// The single-instance step and the first window follow in the program main.

// Tokens chaining the steps across restarts (first argument, any case).
inline const QString kDeveloperToken = QStringLiteral("WOLFSTONEGRIP");
inline const QString kReplaceToken = QStringLiteral("PELORINREPLACEZEPHKORN");
inline const QString kSmartUpdateToken = QStringLiteral("PELORINSMARTUPDATEZEPHKORN");
inline const QString kAutoRunToken = QStringLiteral("/AUTORUN");

// The program file's names: the installed program, the download that
// installs itself, and the smart update's new program waiting to be swapped
// in (with its copy during the swap).
inline const QString kSetupFileName = QStringLiteral("pelorin_setup");
inline const QString kSwapFileName = QString::fromLatin1(platform::kSwapFileName);
inline const QString kSwapCopyFileName = QString::fromLatin1(platform::kSwapCopyFileName);

// Result of the version check (CheckForUpdates).
enum class TplVersionCheck { Failed, Current, UpdateWaiting };

// What the start-up does beyond files and settings. The defaults are the real
// dialogs and processes; tests replace them.
struct TplStartupActions {
    // The install-folder dialog; sets *declined when the agreement was
    // declined.
    std::function<QString(bool* declined)> SelectProgramFolder;
    // The system's own message box (OK only).
    std::function<void(const QString& text, const QString& title)> SystemMessage;
    // Starts program detached with arguments in workingFolder.
    std::function<bool(const QString& program, const QStringList& arguments,
                       const QString& workingFolder)>
        StartProgram;
    // The version check against the published file list. Empty: current.
    std::function<TplVersionCheck()> CheckForUpdates;
    // Pauses between attempts of the waiting loops.
    std::function<void(int milliseconds)> Pause;

    static TplStartupActions Defaults();
};

enum class TplFirstWindow { None, Main, SmartUpdate };

struct TplStartupOutcome {
    TplFirstWindow Window = TplFirstWindow::None;
    int ExitCode = 0; // when Window is None
};

// Runs the steps for the program file programPath started with arguments
// (without the program name). carriedArguments are appended to the restart
// after an installation or a smart-update swap (options such as --web-host
// that the restarted program needs as well).
TplStartupOutcome RunStartupSteps(const QStringList& arguments, const QString& programPath,
                                  TplStartupActions& actions,
                                  const QStringList& carriedArguments = {});

// Removes what an older installation for every user left: its autostart
// entry and its menu shortcut in the system folders. The first failure ends
// the clean-up silently.
void CleanUpOldInstall();

// Installs the program file programPath into folder (trailing '/'):
// ProgramPath, the copy, the shortcuts (the old desktop one removed first)
// with the icon they name, the autostart entry when AutoRun is 1; the
// shortcuts and the entry start the program with arguments (such as
// --web-host). Shows nothing; returns whether the desktop shortcut was made
// (there may be no desktop folder). InstalledProgramMatches tells whether
// the copy is there.
bool InstallProgram(const QString& folder, const QString& programPath,
                    const QStringList& arguments = {});
bool InstalledProgramMatches(const QString& folder, const QString& programPath);

// The icon the shortcuts name ("pelorin"), in the user's icon theme folder
// ($XDG_DATA_HOME/icons/hicolor/scalable/apps/pelorin.svg).
QString UserIconPath();

// Smart-update swap in folder: "sm" becomes the program, which is then
// started with the smart-update token and carriedArguments. Returns the exit
// code.
int SwapSmartUpdate(const QString& folder, TplStartupActions& actions,
                    const QStringList& carriedArguments = {});

// Deletes path while it exists, pausing between attempts, for at most a few
// seconds. A missing path, a folder or the running program itself ends the
// wait at once; with onlyStamped, so does a file without our version stamp
// (the replace token names a program file of ours and nothing else).
void DeleteReplacedFile(const QString& path, const QString& runningProgram,
                        TplStartupActions& actions, bool onlyStamped);

// The system's own message box the start-up uses for its two messages
// before any window of ours (OK only).
std::unique_ptr<QMessageBox> SystemMessageBox(const QString& text, const QString& title);

// The messages of the start-up.
QString ExistingFolderQuestion(const QString& folder);
QString InstalledMessage(const QString& folder, bool desktopShortcut = true);
QString CopyFailedMessage(const QString& folder);
extern const QString kNoFolderMessage;
extern const QString kSwapFailedMessage;
extern const QString kSwapFailedTitle;
// (The version check's failure text is the smart update's
// VersionCheckFailedText.)
extern const QString kVersionCheckFailedTitle;

} // namespace pelorin::ui
