/*
 * Names the program file and two data files, relative to the program folder, as the files the
 * uninstall deletes.
 */
#include "platform/Shell.h"
#include "platform/UninstallScript.h"

namespace pelorin::platform {

QStringList UninstalledFileNames() {
    return {QString::fromLatin1(kProgramFileName), QStringLiteral("Keyword.lst"),
            QStringLiteral("ncb.htm")};
}

} // namespace pelorin::platform
