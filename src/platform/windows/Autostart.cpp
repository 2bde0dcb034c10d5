/*
 * Keeps the program's autostart command in the per-user Run registry value: writes, reads and
 * deletes it, and gives its full path for display. Text passes through ToCp949 and FromCp949
 * around the registry helpers.
 */
#include "platform/Autostart.h"

#include "core/common/Settings.h"
#include "platform/windows/WinText.h"

#include <QDir>

namespace pelorin::platform {

namespace {

constexpr const char* kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Pelorin";

} // namespace

// The value holds the program path unquoted, then the arguments, as Windows
// starts it.
void WriteRunEntry(const QString& program, const QString& arguments) {
    // C:/App/a.exe with arguments " -min " gives C:\App\a.exe -min; blank arguments add nothing.
    QString command = QDir::toNativeSeparators(program);
    if (!arguments.trimmed().isEmpty())
        command += u' ' + arguments.trimmed();
    WriteRegistryString(kRunKey, kRunValue, ToCp949(command));
}

void DeleteRunEntry() {
    DeleteRegistryValue(kRunKey, kRunValue);
}

QString ReadRunEntry() {
    // An absent value reads as an empty string.
    return FromCp949(ReadRegistryString(kRunKey, kRunValue, ""));
}

QString RunEntryPath() {
    return QStringLiteral("HKEY_CURRENT_USER") + QString::fromLatin1(kRunKey) + u'\\' +
           QString::fromLatin1(kRunValue);
}

} // namespace pelorin::platform
