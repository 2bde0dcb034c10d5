/*
 * Resolves the XDG user folders: the config and data homes from their variables, named user
 * folders from user-dirs.dirs, and the special folders the program uses. Special folders come back
 * with a trailing slash; the config and data homes come back without one. A relative or unset
 * variable falls back to the default below the home folder.
 */
#include "platform/DesktopFolders.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace pelorin::platform {

namespace {

QString Home() {
    return QDir::homePath();
}

QString EnvFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    // The XDG rules ignore relative paths.
    return value.startsWith(u'/') ? value : fallback;
}

QString WithSlash(QString path) {
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

QString ConfigHome() {
    return EnvFolder("XDG_CONFIG_HOME", Home() + QStringLiteral("/.config"));
}

QString DataHome() {
    return EnvFolder("XDG_DATA_HOME", Home() + QStringLiteral("/.local/share"));
}

QString ReadUserDir(const QString& name) {
    QFile file(ConfigHome() + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Comment lines and lines for other names are skipped. The first matching line decides,
        // even when its value turns out unusable.
        if (line.startsWith(u'#') || !line.startsWith(name + u'='))
            continue;
        QString value = line.mid(name.size() + 1).trimmed();
        // Strips the surrounding double quotes, so "\"$HOME/Desktop\"" becomes $HOME/Desktop.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // $HOME is expanded only as a prefix: $HOME/Desktop becomes the home path followed by
        // /Desktop.
        if (value.startsWith(QStringLiteral("$HOME")))
            value = Home() + value.mid(5);
        // A value that is still not absolute gives empty text, which the callers replace with the
        // default folder.
        return value.startsWith(u'/') ? value : QString();
    }
    return {};
}

QString GetSpecialFolderPath(SpecialFolder folder) {
    switch (folder) {
    case SpecialFolder::Desktop: {
        const QString dir = ReadUserDir(QStringLiteral("XDG_DESKTOP_DIR"));
        return WithSlash(dir.isEmpty() ? Home() + QStringLiteral("/Desktop") : dir);
    }
    case SpecialFolder::StartMenu:
        return WithSlash(DataHome() + QStringLiteral("/applications"));
    case SpecialFolder::Templates: {
        const QString dir = ReadUserDir(QStringLiteral("XDG_TEMPLATES_DIR"));
        return WithSlash(dir.isEmpty() ? Home() + QStringLiteral("/Templates") : dir);
    }
    case SpecialFolder::Favorites:
        return WithSlash(Home());
    case SpecialFolder::ProgramFiles:
        // These are fixed paths: /opt/ for the program files folder and /usr/share/ for the system
        // folder.
        return QStringLiteral("/opt/");
    case SpecialFolder::Windows:
        return GetWindowsFolder();
    }
    return {};
}

QString GetWindowsFolder() {
    return QStringLiteral("/usr/share/");
}

} // namespace pelorin::platform
