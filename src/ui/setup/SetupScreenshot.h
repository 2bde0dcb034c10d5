#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pelorin::ui {

// Screenshots of the install-folder dialog: kind "agreement" or "folder".
// save is called with the dialog once it shows the page; returns false for
// another kind.
bool StageSetupScreenshot(const QString& kind, const std::function<int(QWidget*)>& save,
                          int& result);

} // namespace pelorin::ui
