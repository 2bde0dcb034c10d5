#pragma once

#include <functional>

namespace pelorin::ui {

class TplMainChrome;

// Puts the window into the state of the "search" picture: the detail panel
// open, results of two searches in two tabs, the list sorted by price. Calls
// done when it is there (also when it cannot get there in 20 s).
void StageSearchScreenshot(TplMainChrome& window, const std::function<void()>& done);

} // namespace pelorin::ui
