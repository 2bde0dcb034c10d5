#pragma once

#include <functional>

namespace pelorin::ui {

class TplMainChrome;

// Puts the window into the state of the "watch" picture: a member logged in
// with watch groups and saved searches, rows collected for one of them, the
// watch page in front. Calls done when it is there (or when it cannot get
// there).
void StageWatchScreenshot(TplMainChrome& window, std::function<void()> done);

} // namespace pelorin::ui
