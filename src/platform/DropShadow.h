#pragma once

namespace pelorin::platform {

// Whether the desktop can show a soft shadow around one of our windows: it
// composes translucent windows (a compositing manager runs). The window
// system draws no shadow for frameless windows, so ours draw their own where
// this holds; elsewhere a shadow would show as a black band.
bool CanDrawDropShadow();

} // namespace pelorin::platform
