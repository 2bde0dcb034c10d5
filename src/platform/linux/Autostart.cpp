/*
 * Manages the freedesktop autostart entry in the user's config folder: it writes the entry
 * atomically, reads back its Exec command and deletes it. On write, backslashes in the Exec value
 * are doubled; on read they are halved again, so ReadRunEntry returns the command as it was built.
 */
#include "platform/Autostart.h"

#include "platform/DesktopFolders.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace pelorin::platform {

QString RunEntryPath() {
    return ConfigHome() + QStringLiteral("/autostart/pelorin.desktop");
}

void WriteRunEntry(const QString& program, const QString& arguments) {
    // The program is cleaned of control characters and quoted as one Exec word; the arguments are
    // appended as given, since the caller has already quoted them.
    QString exec = DesktopExecWord(DesktopEntryValue(program));
    const QString args = DesktopEntryValue(arguments).trimmed();
    if (!args.isEmpty())
        exec += u' ' + args;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + kShortcutName + u'\n';
    text += QStringLiteral("Exec=") + exec.replace(u'\\', QStringLiteral("\\\\")) + u'\n';
    text += QStringLiteral("Icon=pelorin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");

    if (!QDir().mkpath(ConfigHome() + QStringLiteral("/autostart")))
        return;
    // QSaveFile replaces an existing entry only when commit succeeds.
    QSaveFile file(RunEntryPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.commit();
}

void DeleteRunEntry() {
    QFile::remove(RunEntryPath());
}

QString ReadRunEntry() {
    QFile file(RunEntryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    return {};
}

} // namespace pelorin::platform
