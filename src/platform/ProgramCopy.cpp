/*
 * Copies the program file into an installation folder, and does nothing when the target is the
 * source itself or already has the same version stamp. The bytes go through a QSaveFile in 1 MiB
 * chunks, so the target is replaced only on a successful commit. The source's permissions are
 * applied afterwards.
 */
#include "platform/FileVersion.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelorin::platform {

void CopyProgramTo(const QString& folder, const QString& source) {
    QString target = folder;
    if (target.isEmpty())
        return;
    if (!target.endsWith(u'/'))
        target += u'/';
    // mkpath creates any missing parents and also succeeds when the folder already exists.
    if (!QDir().mkpath(target))
        return;
    target += QString::fromLatin1(kProgramFileName);
    const QFileInfo sourceInfo(source);
    // This stops the running file from being copied onto itself, e.g. when the program was started
    // from the installation folder.
    if (QFileInfo(target).canonicalFilePath() == sourceInfo.canonicalFilePath())
        return;
    if (QFileInfo::exists(target) && GetFileVersionString(target) == GetFileVersionString(source))
        return;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return;
    while (!in.atEnd()) {
        // 1 << 20 is 1 MiB per read; an empty chunk before atEnd means the read failed.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            // Discards the temporary file, so an existing target stays as it was.
            out.cancelWriting();
            return;
        }
    }
    if (out.commit())
        QFile::setPermissions(target, sourceInfo.permissions());
}

} // namespace pelorin::platform
