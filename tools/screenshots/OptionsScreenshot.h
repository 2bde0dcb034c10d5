#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace pelorin::ui {

// The options dialog on one page: kind "options-0" to "options-6". Null for
// any other kind.
std::unique_ptr<QWidget> StageOptionsScreenshot(const QString& kind);

} // namespace pelorin::ui
