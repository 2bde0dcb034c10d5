#pragma once

#include <QString>

namespace pelorin::platform {

// The shell folders our helpers need, mapped onto the XDG folders.
enum class SpecialFolder {
    Desktop,      // XDG_DESKTOP_DIR
    StartMenu,    // the applications menu folder ($XDG_DATA_HOME/applications)
    Templates,    // XDG_TEMPLATES_DIR
    Favorites,    // the user's home (the profile root lies above it)
    ProgramFiles, // where programs are installed for everyone
    Windows,      // the system's shared data folder
};

// The folder's path with a trailing '/', or empty text when the desktop does
// not name it. Nothing is created.
QString GetSpecialFolderPath(SpecialFolder folder);

// The system folder below which shipped media lives, with a trailing '/'.
QString GetWindowsFolder();

// One value of $XDG_CONFIG_HOME/user-dirs.dirs (e.g. "XDG_DESKTOP_DIR") with
// $HOME expanded, or empty text when the file or the value is missing.
QString ReadUserDir(const QString& name);

// $XDG_CONFIG_HOME or ~/.config; $XDG_DATA_HOME or ~/.local/share. No
// trailing separator.
QString ConfigHome();
QString DataHome();

} // namespace pelorin::platform
