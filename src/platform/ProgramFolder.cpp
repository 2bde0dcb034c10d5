/*
 * Holds the install-folder helpers that do not depend on the platform: trailing-slash
 * normalisation, the message for each refused check, and detection of a package-manager install by
 * a marker file beside the program.
 */
#include "platform/ProgramFolder.h"

#include <QFileInfo>

namespace pelorin::platform {

QString WithTrailingSlash(QString folder) {
    // Empty text stays empty, so an unset folder never turns into the root "/".
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString FolderCheckMessage(FolderCheck check) {
    switch (check) {
    case FolderCheck::Accepted:
        return {};
    case FolderCheck::NotAFolder:
        return QStringLiteral("사용할 수 없는 폴더입니다. 다른 폴더를 선택해 주세요.");
    case FolderCheck::NotFixedDrive:
        return QStringLiteral("사용할 수 없는 드라이브입니다.\r\r펠로리는 고정식 드라이브만 "
                              "지원합니다.\r\r다른 드라이브를 선택해 주세요.");
    case FolderCheck::Restricted:
        return QStringLiteral("비스타의 관리자권한 제한으로,\r\r펠로리가 사용할 수 없는 "
                              "폴더입니다.\r\r다른 폴더를 선택해 주세요.");
    }
    // Reached only for a value outside the enumerators, e.g. one cast from an integer.
    return {};
}

bool IsPackagedInstall(const QString& exeFolder) {
    // The marker path is relative, so exeFolder "/usr/bin" gives
    // "/usr/bin/../share/pelorin/packaged", which is /usr/share/pelorin/packaged.
    return !exeFolder.isEmpty() &&
           QFileInfo(WithTrailingSlash(exeFolder) + kPackagedMarker).isFile();
}

} // namespace pelorin::platform
