/*
 * Maps "options-N" to the options dialog opened on page N. A missing prefix, a non-number, or a
 * page outside 0 to kPageCount-1 gives null.
 */
#include "OptionsScreenshot.h"

#include "ui/options/ConfigDialog.h"

namespace pelorin::ui {

std::unique_ptr<QWidget> StageOptionsScreenshot(const QString& kind) {
    const QString prefix = QStringLiteral("options-");
    if (!kind.startsWith(prefix))
        return nullptr;
    bool valid = false;
    // e.g. "options-3" gives page 3; "options-x" leaves valid false.
    const int page = kind.mid(prefix.size()).toInt(&valid);
    if (!valid || page < 0 || page >= TfrmConfig::kPageCount)
        return nullptr;
    auto dialog = std::make_unique<TfrmConfig>(nullptr);
    dialog->SelectPage(page);
    return dialog;
}

} // namespace pelorin::ui
