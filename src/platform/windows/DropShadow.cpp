#include "platform/DropShadow.h"

namespace pelorin::platform {

// The desktop window manager composes every window since Windows 8.
bool CanDrawDropShadow() {
    return true;
}

} // namespace pelorin::platform
