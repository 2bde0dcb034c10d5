/*
 * Maps the shared SpecialFolder values to Windows folders. Desktop and start menu come from the
 * shell folder values; the others come from known-folder IDs passed through NativeFolder.
 * ReadUserDir has no Windows source and returns empty. ConfigHome and DataHome give the roaming
 * and local application data folders.
 */
#include "platform/DesktopFolders.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace pelorin::platform {

namespace {

// KF_FLAG_DONT_VERIFY returns the path even if the folder does not exist; CoTaskMemFree runs on
// failure too, where path is still null.
QString KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        folder = NativeFolder(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

} // namespace

QString GetSpecialFolderPath(SpecialFolder folder) {
    switch (folder) {
    case SpecialFolder::Desktop:
        return ShellFolderValue("Desktop");
    case SpecialFolder::StartMenu:
        return ShellFolderValue("Start Menu");
    case SpecialFolder::Templates:
        return KnownFolder(FOLDERID_Templates);
    case SpecialFolder::Favorites:
        return KnownFolder(FOLDERID_Favorites);
    case SpecialFolder::ProgramFiles:
        return KnownFolder(FOLDERID_ProgramFiles);
    case SpecialFolder::Windows:
        return KnownFolder(FOLDERID_Windows);
    }
    // Reached only for a value outside the enum.
    return {};
}

QString GetWindowsFolder() {
    return KnownFolder(FOLDERID_Windows);
}

// No user-dirs.dirs on Windows: the shell folders take its place.
QString ReadUserDir(const QString&) {
    return {};
}

QString ConfigHome() {
    QString folder = KnownFolder(FOLDERID_RoamingAppData);
    // chop(1) removes the last character of NativeFolder's result; an empty result stays empty.
    folder.chop(1);
    return folder;
}

QString DataHome() {
    QString folder = KnownFolder(FOLDERID_LocalAppData);
    folder.chop(1);
    return folder;
}

} // namespace pelorin::platform
