/*
 * Gets random bytes from the kernel with getrandom and registers a handler that runs after fork.
 */
#include "core/net/SystemRandom.h"

#include <cerrno>
#include <pthread.h>
#include <sys/random.h>

namespace pelorin::net {

// getrandom() reads the kernel's pool without a file descriptor.
bool SystemRandom(unsigned char* out, std::size_t size) {
    // getrandom may return fewer bytes than asked for, or be interrupted by a signal, so the loop
    // goes on until size reaches 0.
    while (size > 0) {
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void AfterForkInChild(void (*callback)()) {
    // Registers a handler for the child side only.
    pthread_atfork(nullptr, nullptr, callback);
}

} // namespace pelorin::net
