#include "server/ingest/PushLimits.h"

#include <iterator>

namespace pelorind::ingest {

std::int64_t RequestWindow::Allow(const std::string& key, std::int64_t now) {
    constexpr std::int64_t kSeconds = 60;
    std::lock_guard lock(mutex_);
    if (windows_.size() > 10000) {
        // Keys come from valid tokens only, so this only forgets old windows.
        std::erase_if(windows_, [&](const auto& w) { return w.second.start + kSeconds <= now; });
    }
    Window& w = windows_[key];
    if (w.start + kSeconds <= now) {
        w = {now, 0};
    }
    if (w.count >= perMinute_) {
        return w.start + kSeconds - now;
    }
    ++w.count;
    return 0;
}

} // namespace pelorind::ingest
