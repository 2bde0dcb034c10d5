#include "ui/setup/SetupScreenshot.h"

#include "ui/setup/FolderDialog.h"
#include "ui/shell/PictureButton.h"

namespace pelorin::ui {

bool StageSetupScreenshot(const QString& kind, const std::function<int(QWidget*)>& save,
                          int& result) {
    if (kind != QStringLiteral("agreement") && kind != QStringLiteral("folder"))
        return false;
    TfrmFolder dialog;
    if (kind == QStringLiteral("folder"))
        dialog.rbbOk->click();
    result = save(&dialog);
    return true;
}

} // namespace pelorin::ui
