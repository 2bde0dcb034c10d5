/*
 * Finds the user's default web browser program on Linux. It tries $BROWSER first, then the Default
 * Applications groups of the mimeapps.list files in XDG order, first for the http scheme handler
 * and then for text/html. Each candidate's Exec line is cut to its first word and resolved to an
 * executable file, and the first one that resolves wins. It also locates xdg-open and supplies the
 * message for each kind of failure.
 */
#include "platform/BrowserCommand.h"

#include "platform/DesktopFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace pelorin::platform {

namespace {

QStringList DataDirs() {
    // An empty or unset variable falls back to the XDG default, and empty items from stray colons
    // are dropped.
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    return dirs.split(u':', Qt::SkipEmptyParts);
}

QStringList ConfigDirs() {
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    return dirs.split(u':', Qt::SkipEmptyParts);
}

// Reads "key=value" of one group of a desktop-style file without QSettings,
// which would take ';' and ',' as list separators.
QString ReadDesktopValue(const QString& path, const QString& group, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // A group header turns matching on or off, so a key from another group is never
            // returned.
            inGroup = line == u'[' + group + u']';
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines that start with "=". The first matching key in the group wins, with
        // spaces around the key and value trimmed.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString FindDesktopEntry(const QString& id) {
    // Looks in the user's applications folder before the system ones and returns the first file
    // that exists, or empty text.
    for (const QString& folder : ApplicationFolders()) {
        QString path = folder + u'/' + id;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString ResolveProgram(const QString& program) {
    // A path, or empty text, is accepted only when it names an executable file as given; a bare
    // name is looked up in PATH.
    if (program.isEmpty() || program.contains(u'/'))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

} // namespace

QStringList MimeAppsFiles() {
    // The order follows precedence: user config, then the system config folders, then the user and
    // system applications folders. The caller stops at the first usable entry.
    QStringList files{ConfigHome() + QStringLiteral("/mimeapps.list")};
    for (const QString& dir : ConfigDirs())
        files << dir + QStringLiteral("/mimeapps.list");
    files << DataHome() + QStringLiteral("/applications/mimeapps.list");
    for (const QString& dir : DataDirs())
        files << dir + QStringLiteral("/applications/mimeapps.list");
    return files;
}

QStringList ApplicationFolders() {
    QStringList folders{DataHome() + QStringLiteral("/applications")};
    for (const QString& dir : DataDirs())
        folders << dir + QStringLiteral("/applications");
    return folders;
}

QString ExecProgram(const QString& execLine) {
    const QString line = execLine.trimmed();
    if (line.isEmpty())
        return {};
    // A quoted first word is read up to its closing quote, and a backslash takes the next
    // character literally; "\"/opt/my app\" %u" gives /opt/my app.
    if (line.startsWith(u'"')) {
        QString word;
        for (qsizetype i = 1; i < line.size(); ++i) {
            if (line[i] == u'\\' && i + 1 < line.size()) {
                word += line[++i];
                continue;
            }
            if (line[i] == u'"')
                return word;
            word += line[i];
        }
        return {}; // unterminated quote
    }
    // Unquoted, the program is the text up to the first space: "firefox %u" gives firefox.
    return line.section(u' ', 0, 0);
}

QString DefaultBrowserProgram() {
    const QString browsers = qEnvironmentVariable("BROWSER");
    // $BROWSER holds commands separated by colons, and each entry's first word must resolve to an
    // executable.
    for (const QString& entry : browsers.split(u':', Qt::SkipEmptyParts)) {
        QString program = ResolveProgram(ExecProgram(entry));
        if (!program.isEmpty())
            return program;
    }
    for (const QString& type :
         {QStringLiteral("x-scheme-handler/http"), QStringLiteral("text/html")}) {
        for (const QString& list : MimeAppsFiles()) {
            const QString ids =
                ReadDesktopValue(list, QStringLiteral("Default Applications"), type);
            // A value may list several ids separated by ';', and they are tried in order.
            for (const QString& id : ids.split(u';', Qt::SkipEmptyParts)) {
                const QString entry = FindDesktopEntry(id.trimmed());
                // A missing desktop file gives an empty Exec, which ExecProgram and ResolveProgram
                // turn into empty text, so the loop moves on to the next id.
                const QString exec = entry.isEmpty()
                                         ? QString()
                                         : ReadDesktopValue(entry, QStringLiteral("Desktop Entry"),
                                                            QStringLiteral("Exec"));
                QString program = ResolveProgram(ExecProgram(exec));
                if (!program.isEmpty())
                    return program;
            }
        }
    }
    return {};
}

QString DesktopOpenerProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

QString NoBrowserMessage(BrowserProblem problem) {
    switch (problem) {
    case BrowserProblem::NoOpener:
        return QStringLiteral("웹 페이지를 여는 프로그램 xdg-open을 찾을 수 없습니다.\r\r"
                              "xdg-utils를 설치하신 후 다시 이용해 주시기 바랍니다.");
    case BrowserProblem::NoDefaultBrowser:
        return QStringLiteral("기본 웹 브라우저가 설정되어 있지 않습니다.\r\r"
                              "데스크톱 설정에서 기본 웹 브라우저를 정하신 후 다시 이용해 "
                              "주시기 바랍니다.");
    case BrowserProblem::NotStarted:
        // NotStarted goes to the general message below, which also covers any value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("기본 웹 브라우저를 시작할 수 없습니다.\r\r"
                          "잠시 후 다시 이용해 주시기 바랍니다.");
}

} // namespace pelorin::platform
