/*
 * Builds the update window for the update picture and drives its own progress methods with fixed
 * values: file 2 of 3, then a byte total and a received count.
 */
#include "UpdateScreenshot.h"

#include "ui/update/SmartUpdate.h"
#include "ui/update/SmartUpdateWindow.h"

namespace pelorin::ui {

std::unique_ptr<QWidget> StageUpdateScreenshot(const QString& kind) {
    if (kind != QStringLiteral("update"))
        return nullptr;
    PendingUpdateList().clear(); // the picture starts no run
    auto window = std::make_unique<TfrmplSmartUpdate>(nullptr);
    window->ShowFileProgress(2, 3);
    window->HttpWorkBegin(31457280);
    window->HttpWork(12582912);
    return window;
}

} // namespace pelorin::ui
