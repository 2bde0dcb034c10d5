#pragma once

#include <QString>

class QWidget;

namespace pelorin::ui {

// Removes the program for the user, as the options dialog's
// "프로그램을 삭제합니다." button asks: the two questions (delete the
// program? delete the member account, with the login dialog when nobody is
// logged in?), LG06 when the account goes, then the shortcuts, the settings
// and the autostart entry, and a detached script that deletes the program's
// files once the program has ended. Returns true when the uninstall has begun:
// the caller must then end the program at once without saving anything
// (Startup().UninstallStarted is set). Returns false when the user stopped at
// the first question or the account could not be deleted; nothing was changed.
bool UninstallPelorin(QWidget* owner);

// The unattended form (`pelorin --uninstall --silent`): no questions, no
// account deletion; removes the same items and starts the same script for
// the program in programFolder (empty: the running program's folder).
// Returns an empty text on success, else one plain line saying what failed.
QString UninstallPelorinSilently(const QString& programFolder = {});

} // namespace pelorin::ui
