#include "core/net/SystemRandom.h"

#include <windows.h>

#include <bcrypt.h>
#include <limits>

namespace pelorin::net {

// The system's preferred generator (no algorithm handle to keep).
bool SystemRandom(unsigned char* out, std::size_t size) {
    while (size > 0) {
        const ULONG part = static_cast<ULONG>(
            size < std::numeric_limits<ULONG>::max() ? size : std::numeric_limits<ULONG>::max());
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        out += part;
        size -= part;
    }
    return true;
}

// Windows has no fork(): a new process never shares this one's memory.
void AfterForkInChild(void (*)()) {
}

} // namespace pelorin::net
