#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace pelorin::ui {

// The smart-update window as the "update" picture shows it: the second of
// three files, 12 of 30 MiB received. Null for any other kind.
std::unique_ptr<QWidget> StageUpdateScreenshot(const QString& kind);

} // namespace pelorin::ui
