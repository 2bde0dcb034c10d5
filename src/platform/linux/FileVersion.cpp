/*
 * Linux side of file identity: reading a file's version stamp, finding the running program's path
 * and folder, and telling whether any process runs a given file by scanning /proc.
 */
#include "platform/FileVersion.h"

#include "core/common/FileVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <filesystem>

namespace pelorin::platform {

std::string GetFileVersionString(const QString& path) {
    return ReadFileVersionStamp(std::filesystem::path(path.toStdString()));
}

QString RunningProgramPath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without a QCoreApplication the path comes from the /proc/self/exe link.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString RunningProgramFolder() {
    QString folder = QFileInfo(RunningProgramPath()).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

bool IsProgramFileRunning(const QString& path) {
    const QString program = QFileInfo(path).canonicalFilePath();
    if (program.isEmpty())
        return false;
    // Every process's program file is /proc/<pid>/exe; another user's cannot
    // be read and never matches.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        // Only numeric entries are processes, so entries such as "self" are skipped.
        entry.toInt(&number);
        // An unreadable link gives empty text, which never equals the non-empty program path.
        if (number &&
            QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() ==
                program)
            return true;
    }
    return false;
}

} // namespace pelorin::platform
