/*
 * Applies the Linux rules for an install folder. The path must be absolute, existing and
 * normalised. It must not lie on removable, remote or read-only storage, must not be a system
 * folder, and needs write and search permission for this user. The checks run in that order, so a
 * folder that fails several gets the first verdict. IsUsableInstallFolder is the lighter test for
 * a stored installation.
 */
#include "platform/ProgramFolder.h"

#include "platform/DesktopFolders.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <unistd.h>

namespace pelorin::platform {

namespace {

bool Writable(const QString& path) {
    // access checks the real user's write and search (execute) permission on the path itself.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

bool Below(const QString& path, const QString& folder) {
    // folder ends in "/", so "/usr/" and "/usr/lib/" are below "/usr/" while "/usrx/" is not.
    return path == folder || path.startsWith(folder);
}

bool IsSystemFolder(const QString& path) {
    static const char* const kSystem[] = {
        "/usr/",  "/etc/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/",
        "/boot/", "/var/", "/srv/", "/proc/", "/sys/", "/dev/",   "/run/",   "/snap/"};
    for (const char* folder : kSystem)
        if (Below(path, QString::fromLatin1(folder)))
            return true;
    // /opt/ counts as a system folder only when the user cannot write to it.
    return Below(path, QStringLiteral("/opt/")) && !Writable(QStringLiteral("/opt/"));
}

bool IsRemovableOrRemote(const QString& path) {
    // Usual mount points for removable media are refused by path alone.
    for (const char* media : {"/media/", "/run/media/", "/mnt/"})
        if (Below(path, QString::fromLatin1(media)))
            return true;
    const QStorageInfo storage(path);
    // A storage lookup that fails counts as not fixed, and so does any read-only mount.
    if (!storage.isValid() || storage.isReadOnly())
        return true;
    const QByteArray type = storage.fileSystemType().toLower();
    // Network filesystem types are matched exactly after lowercasing.
    for (const char* remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p",
                               "fuse.gvfsd-fuse", "afs", "davfs", "fuse.rclone"})
        if (type == remote)
            return true;
    return false;
}

} // namespace

FolderCheck CheckProgramFolder(const QString& folder) {
    const QString path = WithTrailingSlash(folder);
    const QFileInfo info(path);
    // The slash is added first, so "/a/.." and "/a/." also match the "/../" and "/./" tests.
    if (!path.startsWith(u'/') || !info.isDir() || path.contains(QStringLiteral("/../")) ||
        path.contains(QStringLiteral("/./")))
        return FolderCheck::NotAFolder;
    if (IsRemovableOrRemote(path))
        return FolderCheck::NotFixedDrive;
    if (IsSystemFolder(path) || !Writable(path))
        return FolderCheck::Restricted;
    return FolderCheck::Accepted;
}

QString ProposedParentFolder() {
    return WithTrailingSlash(DataHome());
}

bool IsUsableInstallFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QString path = WithTrailingSlash(folder);
    const QFileInfo program(path + QString::fromLatin1(kProgramFileName));
    // Unlike CheckProgramFolder, this checks neither the storage type nor the system folders.
    return QFileInfo(path).isDir() && program.isFile() && Writable(path);
}

} // namespace pelorin::platform
