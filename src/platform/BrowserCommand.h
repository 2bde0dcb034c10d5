#pragma once

#include <QString>
#include <QStringList>

namespace pelorin::platform {

// The program of the user's default web browser, used to open a page in a
// new window. In order: the first entry of $BROWSER; the program of the
// desktop entry that mimeapps.list names for http links (or text/html).
// Empty when none is found. Registered arguments are dropped.
QString DefaultBrowserProgram();

// The program word of a desktop entry's Exec line (unquoted), or empty.
QString ExecProgram(const QString& execLine);

// The folders searched for mimeapps.list and for applications, most
// important first.
QStringList MimeAppsFiles();
QStringList ApplicationFolders();

} // namespace pelorin::platform
