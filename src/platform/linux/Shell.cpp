/*
 * Builds the Linux launcher support: Desktop Entry files in the menu or desktop folder, Exec-style
 * quoting of command words, and a version text taken from the kernel release. CreateShortcut runs
 * each value through DesktopEntryValue to drop control characters. It quotes the target with
 * DesktopExecWord, then doubles backslashes once more with EscapeString before writing. The entry
 * is written atomically with QSaveFile and then marked executable.
 */
#include "platform/Shell.h"

#include "platform/DesktopFolders.h"
#include "platform/FileVersion.h"
#include "platform/ProgramInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/utsname.h>

namespace pelorin::platform {

// Linux names for the program file, shortcut suffix and swap files; the Windows build defines the
// same constants with ".exe" and ".lnk".
const char kProgramFileName[] = "pelorin";
const char kShortcutSuffix[] = ".desktop";
const char kSwapFileName[] = "sm";
const char kSwapCopyFileName[] = "new";

// Keeps the leading digits of the first two dot-separated parts: "6.8.0-45-generic" splits into
// "6", "8", "0-45-generic" and gives "6.8"; "abc" gives an empty string.
QString VersionTextFromRelease(const QString& release) {
    const QStringList parts = release.split(u'.');
    auto number = [](const QString& part) {
        QString digits;
        for (QChar c : part) {
            // Stops at the first non-digit, so "0-45-generic" yields "0".
            if (!c.isDigit())
                break;
            digits += c;
        }
        bool ok = false;
        const int value = digits.toInt(&ok);
        // toInt fails on an empty or overflowing digit run and gives an empty string; the round
        // trip also drops leading zeros ("07" becomes "7").
        return ok ? QString::number(value) : QString();
    };
    const QString major = parts.isEmpty() ? QString() : number(parts[0]);
    if (major.isEmpty())
        return {};
    const QString minor = parts.size() > 1 ? number(parts[1]) : QString();
    // A missing or non-numeric minor part becomes "0", so "5" gives "5.0".
    return major + u'.' + (minor.isEmpty() ? QStringLiteral("0") : minor);
}

QString GetWindowsVersionText() {
    utsname name{};
    if (uname(&name) != 0)
        return {};
    return VersionTextFromRelease(QString::fromLocal8Bit(name.release));
}

// Drops characters below 0x20 and DEL, so a newline in a value cannot start a new key line in the
// entry.
QString DesktopEntryValue(const QString& text) {
    QString value;
    value.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            value += c;
    return value;
}

// Quotes a word only when it is empty or holds a reserved character. Inside the quotes,
// backslash-escapes ", `, $ and \, and doubles %: "my file" becomes "my file" in quotes, and 50%
// becomes "50%%" in quotes.
QString DesktopExecWord(const QString& word) {
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`=%");
    bool needsQuotes = word.isEmpty();
    for (QChar c : word)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return word;
    QString quoted = QStringLiteral("\"");
    for (QChar c : word) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // Exec field codes start with %, so a literal percent sign is written twice.
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

namespace {

// Desktop entry strings escape the backslash once more on top of the Exec
// quoting rules.
QString EscapeString(const QString& value) {
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    return escaped;
}

// The location is matched without regard to case; an unknown location or an unusable folder gives
// an empty string, which CreateShortcut treats as failure.
QString ShortcutFolder(const QString& location) {
    const QString upper = location.toUpper();
    if (upper == QStringLiteral("STARTMENU")) {
        const QString folder = GetSpecialFolderPath(SpecialFolder::StartMenu);
        // The menu folder is ours to create; the desktop is the user's.
        return QDir().mkpath(folder) ? folder : QString();
    }
    if (upper == QStringLiteral("DESKTOP")) {
        const QString folder = GetSpecialFolderPath(SpecialFolder::Desktop);
        return QFileInfo(folder).isDir() ? folder : QString();
    }
    return {};
}

} // namespace

// The file name is the name with control characters and slashes removed. An empty result, or no
// folder, returns false before anything is written.
bool CreateShortcut(const QString& location, const QString& name, const QString& target,
                    const QString& arguments, const QString& workingFolder) {
    const QString folder = ShortcutFolder(location);
    const QString fileName = DesktopEntryValue(name).remove(u'/');
    if (folder.isEmpty() || fileName.isEmpty())
        return false;

    QString exec = DesktopExecWord(DesktopEntryValue(target));
    // Arguments get no quoting here beyond control-character removal, so they must already be in
    // Exec form, for example from JoinCommandArguments.
    const QString args = DesktopEntryValue(arguments);
    if (!args.isEmpty())
        exec += u' ' + args;
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    entry += QStringLiteral("Name=") + EscapeString(DesktopEntryValue(name)) + u'\n';
    entry += QStringLiteral("Exec=") + EscapeString(exec) + u'\n';
    if (!workingFolder.isEmpty())
        entry += QStringLiteral("Path=") + EscapeString(DesktopEntryValue(workingFolder)) + u'\n';
    entry += QStringLiteral("Icon=pelorin\nTerminal=false\nCategories=Network;\n");

    QSaveFile file(folder + fileName + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry.toUtf8());
    // If commit fails, QSaveFile leaves no partial launcher behind.
    if (!file.commit())
        return false;
    // Desktops only start launchers that are marked executable.
    QFile::setPermissions(file.fileName(), QFile::permissions(file.fileName()) |
                                               QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

// Quotes each word like the Exec target and joins with single spaces: {"--open", "a b"} gives
// --open followed by "a b" in quotes.
QString JoinCommandArguments(const QStringList& words) {
    QStringList quoted;
    for (const QString& word : words)
        quoted << DesktopExecWord(DesktopEntryValue(word));
    return quoted.join(u' ');
}

// An empty desktop path skips the removal; a missing file makes QFile::remove fail without effect.
void DeleteDesktopShortcut() {
    const QString folder = GetSpecialFolderPath(SpecialFolder::Desktop);
    if (!folder.isEmpty())
        QFile::remove(folder + kShortcutName + QStringLiteral(".desktop"));
}

} // namespace pelorin::platform
