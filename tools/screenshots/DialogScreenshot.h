#pragma once

#include <QString>
#include <memory>

class QDialog;

namespace pelorin::ui {

// The watch tree's alert-settings dialog ("watch-alerts": every listing, 10 %
// drops) and the row menu's price history ("price-history": an item on
// three markets whose price fell twice), staged. Null for any other kind.
std::unique_ptr<QDialog> StageDialogScreenshot(const QString& kind);

// --drive: shows the staged dialog modally for a keyboard driver (xdotool)
// and prints, one line each, every widget the focus reaches (its class and
// object name) and at the end "accepted" or "rejected". 2 for an unknown
// kind.
int DriveDialog(const QString& kind);

} // namespace pelorin::ui
