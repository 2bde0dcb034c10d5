#pragma once

#include <QString>

namespace pelorin::platform {

// Where the program may be installed on this platform: the counterpart of the
// drive and restricted-folder rules of the install-folder dialog.

// Name of the folder the dialog creates below the chosen one.
inline const QString kProgramFolderName = QStringLiteral("pelorin");

// The verdict on a chosen parent folder, in the order the checks run.
enum class FolderCheck {
    Accepted,
    NotAFolder,    // not an absolute path of an existing local folder
    NotFixedDrive, // removable media, a network share or a read-only mount
    Restricted,    // a system folder, or one the user cannot write to
};

// Checks folder (trailing '/' optional). System folders are /usr, /etc,
// /bin, /sbin, /lib*, /boot, /var, /srv, /proc, /sys, /dev, /run, /snap and
// /opt when it is not writable; a folder anywhere below one of them is
// refused too.
FolderCheck CheckProgramFolder(const QString& folder);

// The message for a refused folder (empty text for Accepted).
QString FolderCheckMessage(FolderCheck check);

// The folder the dialog selects at first: the user's data folder
// ($XDG_DATA_HOME, ~/.local/share), whose "pelorin" child is proposed.
QString ProposedParentFolder();

// True when folder (trailing '/') names an existing folder that holds the
// program file and that the user may write to: an installation the start-up
// can run from. A stored ProgramPath failing this leads to the dialog again.
bool IsUsableInstallFolder(const QString& folder);

// True when the program file in exeFolder was installed by the system's
// package manager: the package ships a marker beside the program's shared
// data (exeFolder/../share/pelorin/packaged). Such a program runs in place,
// never copies itself and leaves its files to the package manager.
bool IsPackagedInstall(const QString& exeFolder);
inline const QString kPackagedMarker = QStringLiteral("../share/pelorin/packaged");

// folder with a trailing '/' (empty stays empty).
QString WithTrailingSlash(QString folder);

} // namespace pelorin::platform
