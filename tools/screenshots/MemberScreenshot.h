#pragma once

// The member windows for the screenshots (the hidden --screenshot option):
// "login", "join" and "edit" are the account dialog in its modes, filled as
// a user would; "interest" is the main window on its interest page with
// items, "menu" the row menu open over search results.

#include <QString>
#include <functional>
#include <memory>

class QDialog;

namespace pelorin::ui {

class TplMainChrome;

// The account dialog for kind, or null when kind is none of its modes.
std::unique_ptr<QDialog> MakeAccountDialogScreenshot(const QString& kind);

bool IsMemberWindowScreenshot(const QString& kind); // "interest", "menu"
// After the window's first tick: searches, logs a member in (joining when
// needed) and stages kind, then runs done.
void StageMemberScreenshot(const QString& kind, TplMainChrome& window,
                           const std::function<void()>& done);

} // namespace pelorin::ui
