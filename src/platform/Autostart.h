#pragma once

#include <QString>

namespace pelorin::platform {

// The start with the desktop session (the per-user Run value "Pelorin"): an
// autostart desktop entry $XDG_CONFIG_HOME/autostart/pelorin.desktop whose
// command is the program path, optionally followed by arguments.

// Writes (or replaces) the entry; failures are quiet.
void WriteRunEntry(const QString& program, const QString& arguments);
// Removes the entry if present.
void DeleteRunEntry();
// The entry's command line, or empty text when there is none.
QString ReadRunEntry();
QString RunEntryPath();

} // namespace pelorin::platform
