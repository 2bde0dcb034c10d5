#include "platform/BrowserCommand.h"

#include <windows.h>

namespace pelorin::platform {

// The program word of a command line: the quoted text when it starts with a
// quote, else everything up to the first blank.
QString ExecProgram(const QString& execLine) {
    const QString line = execLine.trimmed();
    if (line.startsWith(u'"')) {
        const auto end = line.indexOf(u'"', 1);
        return end < 0 ? QString() : line.mid(1, end - 1);
    }
    return line.section(u' ', 0, 0);
}

// The default value of HKEY_CLASSES_ROOT\htmlfile\shell\open\command, read
// only.
QString DefaultBrowserProgram() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"htmlfile\\shell\\open\\command", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    wchar_t buffer[2048] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc =
        RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return ExecProgram(QString::fromWCharArray(buffer));
}

// The shell opens links; it cannot be missing.
QString DesktopOpenerProgram() {
    return QStringLiteral("explorer.exe");
}

QString NoBrowserMessage(BrowserProblem) {
    return QStringLiteral("윈도우즈 기본 브라우저를 찾을 수 없습니다.\r\r"
                          "잠시 후 다시 이용해 주시기 바랍니다.");
}

// No mimeapps.list nor application folders on Windows.
QStringList MimeAppsFiles() {
    return {};
}

QStringList ApplicationFolders() {
    return {};
}

} // namespace pelorin::platform
