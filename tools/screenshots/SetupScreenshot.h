#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace pelorin::ui {

// The start-up's windows for the screenshots: the install-folder dialog's
// pages ("agreement", "folder") and the system message boxes ("swap-failed",
// "version-check-failed"). Null for any other kind.
std::unique_ptr<QWidget> StageSetupScreenshot(const QString& kind);

} // namespace pelorin::ui
