#pragma once

#include <QString>
#include <QStringList>

namespace pelorin::platform {

// The program of the user's default web browser, used to open a page in a
// new window. In order: the first entry of $BROWSER; the program of the
// desktop entry that mimeapps.list names for http links (or text/html).
// Empty when none is found. Registered arguments are dropped.
QString DefaultBrowserProgram();

// The desktop's link opener (xdg-open here), empty when it is not
// installed; on Windows the shell, which is always there.
QString DesktopOpenerProgram();

// Why a page reached no browser, for the message that tells the user.
enum class BrowserProblem {
    NoOpener,         // the desktop's link opener is missing
    NoDefaultBrowser, // no default browser is set
    NotStarted,       // a browser was found but did not start
};
// The message for a problem as this platform words it (Windows has one
// text for all three).
QString NoBrowserMessage(BrowserProblem problem);

// The program word of a desktop entry's Exec line (unquoted), or empty.
QString ExecProgram(const QString& execLine);

// The folders searched for mimeapps.list and for applications, most
// important first.
QStringList MimeAppsFiles();
QStringList ApplicationFolders();

} // namespace pelorin::platform
