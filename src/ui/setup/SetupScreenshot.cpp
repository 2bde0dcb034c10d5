/*
 * Builds the window for a named start-up screenshot, hands it to save and stores what save returns
 * in result. The two warning boxes are built but never run. For the folder page, the dialog's OK
 * is clicked once so done() turns from the agreement to the folder page.
 */
#include "ui/setup/SetupScreenshot.h"

#include "ui/setup/FolderDialog.h"
#include "ui/setup/StartupChain.h"
#include "ui/shell/PictureButton.h"

#include <QMessageBox>

namespace pelorin::ui {

bool StageSetupScreenshot(const QString& kind, const std::function<int(QWidget*)>& save,
                          int& result) {
    if (kind == QStringLiteral("swap-failed")) {
        const auto box = SystemMessageBox(kSwapFailedMessage, kSwapFailedTitle);
        result = save(box.get());
        return true;
    }
    if (kind == QStringLiteral("version-check-failed")) {
        const auto box = SystemMessageBox(VersionCheckFailedMessage(), kVersionCheckFailedTitle);
        result = save(box.get());
        return true;
    }
    if (kind != QStringLiteral("agreement") && kind != QStringLiteral("folder"))
        return false;
    TfrmFolder dialog;
    if (kind == QStringLiteral("folder"))
        dialog.rbbOk->click();
    result = save(&dialog);
    return true;
}

} // namespace pelorin::ui
