/*
 * Converts between QString and CP949 byte strings by way of UTF-8, and turns folder paths,
 * including the current user's shell-folder values read from the registry, into backslash paths
 * ending in a backslash.
 */
#include "platform/windows/WinText.h"

#include "core/common/Cp949.h"
#include "core/common/Settings.h"

#include <QDir>

namespace pelorin::platform {

std::string ToCp949(const QString& text) {
    return Utf8ToCp949(text.toStdString());
}

QString FromCp949(const std::string& text) {
    return QString::fromStdString(Cp949ToUtf8(text));
}

QString NativeFolder(const QString& folder) {
    QString path = QDir::toNativeSeparators(folder);
    // An empty path stays empty, and a trailing backslash that is already there is not doubled.
    if (!path.isEmpty() && !path.endsWith(u'\\'))
        path += u'\\';
    return path;
}

QString ShellFolderValue(const char* name) {
    const QString folder = FromCp949(ReadRegistryString(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name, ""));
    return folder.isEmpty() ? QString() : NativeFolder(folder);
}

} // namespace pelorin::platform
