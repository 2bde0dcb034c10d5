#pragma once

#include <QString>

class QWidget;

namespace pelorin::app {

// Saves a picture of a window as it looks on screen (its rounded outline
// transparent) as a PNG file.
bool SaveWindowPicture(QWidget* window, const QString& path);

// The hidden --screenshot option: shows one window of the program, saves its
// picture and ends. kind: main, msg-ok, msg-okcancel, about, agreement,
// folder, swap-failed, version-check-failed, and the member windows (login,
// join, edit, interest, menu).
int RunScreenshot(const QString& kind, const QString& path);

} // namespace pelorin::app
