#pragma once

#include <QString>
#include <QStringList>

namespace pelorin::platform {

// The files the uninstall removes from the program folder, in this order;
// the folder itself goes afterwards when nothing else is left in it.
QStringList UninstalledFileNames();

// Quotes text as one word of a POSIX shell command: single quotes, with each
// single quote written as '\''. Any byte sequence survives unchanged.
QByteArray ShellQuote(const QByteArray& text);

// The script that removes the program's files once the program has ended:
// it waits while process pid lives (at most a few minutes; a process that
// never ends cannot hold the removal back for ever), deletes each file of
// UninstalledFileNames() in folder, removes folder when it is empty and then
// deletes itself (scriptPath) and its own folder when that is empty. Every
// path is quoted; nothing outside folder and the script's own folder is named.
QByteArray UninstallScriptText(const QString& folder, qint64 pid, const QString& scriptPath);

// Writes the script for folder into a private folder of its own (below
// $XDG_RUNTIME_DIR, else the temporary folder) and starts it detached with
// /bin/sh, its output discarded. Returns the script's path, or empty text with
// error set when it could not be written or started.
QString StartUninstallScript(const QString& folder, qint64 pid, QString& error);

} // namespace pelorin::platform
