#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pelorin::ui {

// Screenshots of the start-up's windows: the install-folder dialog's pages
// ("agreement", "folder") and the system message boxes ("swap-failed",
// "version-check-failed").
// save is called with the dialog once it shows the page; returns false for
// another kind.
bool StageSetupScreenshot(const QString& kind, const std::function<int(QWidget*)>& save,
                          int& result);

} // namespace pelorin::ui
