#include "platform/ProgramFolder.h"

#include "platform/DesktopFolders.h"
#include "platform/Shell.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace pelorin::platform {

namespace {

// The drive's root ("C:\") must be a fixed drive that is not read-only.
bool OnFixedWritableDrive(const QString& native) {
    const std::wstring root = native.left(3).toStdWString();
    if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED)
        return false;
    DWORD flags = 0;
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return false;
    return (flags & FILE_READ_ONLY_VOLUME) == 0;
}

// The profiles root: the Favorites folder cut after the first backslash at
// or after its fourth character (C:\Users\name\Favorites gives C:\Users\).
QString ProfilesRoot() {
    const QString favorites = GetSpecialFolderPath(SpecialFolder::Favorites);
    const auto cut = favorites.indexOf(u'\\', 3);
    return cut < 0 ? QString() : favorites.left(cut + 1);
}

// Inside the Program Files, Windows or profiles tree; a drive's root itself
// (fewer than four characters) is never restricted.
bool IsRestricted(const QString& native) {
    if (native.size() < 4)
        return false;
    const QString upper = native.toUpper();
    for (const QString& folder :
         {ProfilesRoot(), GetSpecialFolderPath(SpecialFolder::ProgramFiles), GetWindowsFolder()})
        if (!folder.isEmpty() && upper.contains(folder.toUpper()))
            return true;
    return false;
}

bool Writable(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("pelorin-XXXXXX.tmp"));
    return probe.open();
}

} // namespace

FolderCheck CheckProgramFolder(const QString& folder) {
    const QString native = NativeFolder(folder);
    const bool absolute = native.size() >= 3 && native.at(0).isLetter() && native.at(1) == u':' &&
                          native.at(2) == u'\\';
    if (!absolute || !QFileInfo(native).isDir() || native.contains(QStringLiteral("\\..\\")) ||
        native.contains(QStringLiteral("\\.\\")))
        return FolderCheck::NotAFolder;
    if (!OnFixedWritableDrive(native))
        return FolderCheck::NotFixedDrive;
    if (IsRestricted(native) || !Writable(native))
        return FolderCheck::Restricted;
    return FolderCheck::Accepted;
}

// The system drive's root, whose "pelorin" child is proposed.
QString ProposedParentFolder() {
    const QString programFiles = GetSpecialFolderPath(SpecialFolder::ProgramFiles);
    return programFiles.size() >= 3 ? QDir::fromNativeSeparators(programFiles.left(3))
                                    : QStringLiteral("C:/");
}

bool IsUsableInstallFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QString path = WithTrailingSlash(QDir::fromNativeSeparators(folder));
    return QFileInfo(path).isDir() &&
           QFileInfo(path + QString::fromLatin1(kProgramFileName)).isFile() && Writable(path);
}

} // namespace pelorin::platform
