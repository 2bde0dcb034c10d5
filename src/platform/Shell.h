#pragma once

#include <QString>
#include <QStringList>

namespace pelorin::platform {

// The program file's name in the installation folder.
extern const char kProgramFileName[]; // "pelorin", on Windows "Pelorin.exe"
// The shortcut's name ("펠로리"); the file is this name + kShortcutSuffix
// (".desktop", on Windows ".lnk").
inline const QString kShortcutName = QStringLiteral("펠로리");
extern const char kShortcutSuffix[];

// The running system's version as major "." minor in decimal (kernel release).
QString GetWindowsVersionText();
// Same rule from a release text such as "6.1.0-18-amd64"; empty when it has
// no leading number.
QString VersionTextFromRelease(const QString& release);

// Writes a freedesktop launcher name + ".desktop" into the applications menu
// folder ("StartMenu", any letter case) or onto the desktop ("Desktop"),
// replacing an existing one. Any other location, a missing desktop folder or
// a failing write saves nothing. Arguments are appended to the command line
// as given (JoinCommandArguments makes them); empty arguments leave only the
// program. True when the shortcut was saved.
bool CreateShortcut(const QString& location, const QString& name, const QString& target,
                    const QString& arguments, const QString& workingFolder);

// Words joined into the arguments of a shortcut's command line, each quoted
// where the platform's command lines need it.
QString JoinCommandArguments(const QStringList& words);

// Removes "펠로리.desktop" from the desktop folder, if there.
void DeleteDesktopShortcut();

// Copies the running program file into folder (created with its parents when
// missing) as kProgramFileName. An existing file there is replaced only when
// its stamped version differs from the source's. Errors are ignored; a
// failing copy never leaves a half-written program file behind.
void CopyProgramTo(const QString& folder, const QString& source);

// The text of a desktop entry value, with line breaks and other control
// characters removed so that a value can never start a new key.
QString DesktopEntryValue(const QString& text);
// One word of an Exec line, quoted when it needs to be.
QString DesktopExecWord(const QString& word);

} // namespace pelorin::platform
