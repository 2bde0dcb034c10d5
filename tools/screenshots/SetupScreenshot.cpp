/*
 * Maps a picture kind to a start-up window: the two failure kinds get system message boxes, and
 * agreement and folder both get the install-folder dialog, which for folder has OK clicked once
 * before it is returned.
 */
#include "SetupScreenshot.h"

#include "ui/setup/FolderDialog.h"
#include "ui/setup/StartupChain.h"
#include "ui/shell/PictureButton.h"
#include "ui/update/SmartUpdate.h"

#include <QMessageBox>

namespace pelorin::ui {

std::unique_ptr<QWidget> StageSetupScreenshot(const QString& kind) {
    if (kind == QStringLiteral("swap-failed"))
        return SystemMessageBox(kSwapFailedMessage, kSwapFailedTitle);
    if (kind == QStringLiteral("version-check-failed"))
        return SystemMessageBox(VersionCheckFailedText(), kVersionCheckFailedTitle);
    if (kind != QStringLiteral("agreement") && kind != QStringLiteral("folder"))
        return nullptr;
    auto dialog = std::make_unique<TfrmFolder>();
    if (kind == QStringLiteral("folder"))
        dialog->rbbOk->click();
    return dialog;
}

} // namespace pelorin::ui
