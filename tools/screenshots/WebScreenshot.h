#pragma once

#include <functional>

namespace pelorin::ui {

class TplMainChrome;

// Runs done once the window's web panels show their pages (the keyword bar
// loaded, the banner drawn), at once when the window has none, and after
// giveUpMs at the latest. With reloadKeywords the keyword bar loads its page
// again first (to show searches made since).
void WhenWebPanelsShown(TplMainChrome& window, std::function<void()> done, bool reloadKeywords,
                        int giveUpMs);

} // namespace pelorin::ui
