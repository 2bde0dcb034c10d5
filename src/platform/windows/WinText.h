#pragma once

// Small helpers shared by the Windows backends.

#include <QString>
#include <string>

namespace pelorin::platform {

// QString <-> the CP949 text the settings functions take.
std::string ToCp949(const QString& text);
QString FromCp949(const std::string& text);

// A path with backslashes and, for folders, a trailing backslash.
QString NativeFolder(const QString& folder);

// The current user's shell-folder value ("Desktop", "Start Menu") of
// Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders, with a
// trailing backslash; empty when the value is missing.
QString ShellFolderValue(const char* name);

} // namespace pelorin::platform
