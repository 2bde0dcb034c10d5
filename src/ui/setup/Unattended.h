#pragma once

#include <QString>

namespace pelorin::ui {

// Exit statuses of the unattended forms (listed in --help).
enum UnattendedStatus {
    kStatusOk = 0,
    kStatusFailed = 1,        // the program could not be copied or removed
    kStatusUsage = 2,         // a wrong command line
    kStatusFolderRefused = 3, // the folder is not one the program may use
};

// `pelorin_setup --silent --folder DIR`: installs the program file
// programPath into DIR (created when missing) with the shortcuts, as the
// dialog's installation does but without dialogs (the agreement counts as
// accepted) and without restarting. Prints one line per thing done on
// standard output and one plain line on standard error on failure; returns
// the exit status.
int RunSilentInstall(const QString& folder, const QString& programPath);

// `pelorin --uninstall --silent`: UninstallPelorinSilently with its report.
int RunSilentUninstall();

} // namespace pelorin::ui
