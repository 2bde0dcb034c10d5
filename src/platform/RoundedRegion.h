#pragma once

#include <QRegion>
#include <QSize>

namespace pelorin::platform {

// The outline every window and dialog of ours gets: its client rectangle with
// corner ellipses of w x h. Widgets apply it with setMask (see ui/Chrome.h).
QRegion RoundedRegion(QSize size, int w, int h);

} // namespace pelorin::platform
