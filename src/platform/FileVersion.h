#pragma once

#include <QString>
#include <string>

namespace pelorin::platform {

// The version stamped into a program file of ours (on Linux the stamp
// ReadFileVersionStamp reads); empty when the file has no
// stamp, is not a program file or cannot be read. Versions are compared as
// exact strings by the callers.
std::string GetFileVersionString(const QString& path);

// Full path of the running program file.
QString RunningProgramPath();

// Folder of the running program file, with a trailing separator.
QString RunningProgramFolder();

// True while a process of this user runs the program file at path (a file
// that, on Windows, could not be deleted until that program ended).
bool IsProgramFileRunning(const QString& path);

} // namespace pelorin::platform
