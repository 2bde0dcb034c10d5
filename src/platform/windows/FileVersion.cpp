/*
 * Reads program-file facts on Windows: the FileVersion string of a file's version resource, the
 * running executable's path and folder, and whether a program file is in use. Paths go to the API
 * with native separators through Wide, and come back with forward slashes.
 */
#include "platform/FileVersion.h"

#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <vector>

namespace pelorin::platform {

namespace {

std::wstring Wide(const QString& text) {
    return QDir::toNativeSeparators(text).toStdWString();
}

} // namespace

// The FileVersion string of the version resource, in the first language and
// code page its translation table names.
std::string GetFileVersionString(const QString& path) {
    const std::wstring file = Wide(path);
    DWORD ignored = 0;
    // A size of 0 means no version resource or an unreadable file.
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return {};
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    // length is the translation table's size in bytes; less than one entry means no language to
    // look up.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation))
        return {};
    wchar_t name[64];
    // Language and code page as eight hex digits name the string block: language 0x0012 with code
    // page 0x0034 gives "\StringFileInfo\00120034\FileVersion".
    std::swprintf(name, 64, L"\\StringFileInfo\\%04X%04X\\FileVersion", translations->language,
                  translations->codePage);
    wchar_t* text = nullptr;
    if (!VerQueryValueW(block.data(), name, reinterpret_cast<void**>(&text), &length) ||
        length == 0)
        return {};
    std::wstring version(text, length);
    // Cuts at the first NUL so the terminator counted in length is not kept.
    if (const auto zero = version.find(L'\0'); zero != std::wstring::npos)
        version.resize(zero);
    return QString::fromStdWString(version).toStdString();
}

QString RunningProgramPath() {
    // Starts at MAX_PATH and doubles while the result fills the buffer (260, 520, 1040...), since
    // a full buffer means the path was truncated.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return QDir::fromNativeSeparators(
                QString::fromWCharArray(buffer.data(), static_cast<int>(n)));
        buffer.resize(buffer.size() * 2);
    }
}

QString RunningProgramFolder() {
    // The folder comes back with a trailing slash.
    return QFileInfo(RunningProgramPath()).absolutePath() + u'/';
}

// A running program file cannot be opened for deletion by anybody else.
bool IsProgramFileRunning(const QString& path) {
    const HANDLE h = CreateFileW(Wide(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(h);
    return false;
}

} // namespace pelorin::platform
