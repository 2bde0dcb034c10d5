/*
 * Implements LocalFile over POSIX file descriptors, plus stdio creation and errno text. Close, the
 * move constructor and SyncAndClose all leave kClosed behind, so the destructor then closes
 * nothing twice.
 */
#include "core/update/LocalFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pelorin::update {

LocalFile LocalFile::OpenForReading(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of programs started with exec; a failed open stores -1.
    return LocalFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

LocalFile LocalFile::Create(const std::filesystem::path& path) {
    // O_TRUNC empties an existing file; a new one gets mode 0644 before the umask.
    return LocalFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

LocalFile::LocalFile(LocalFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kClosed;
}

LocalFile::~LocalFile() {
    Close();
}

void LocalFile::Close() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = kClosed;
}

// Retries reads cut short by a signal; returns the byte count, 0 at end of file or -1.
std::int64_t LocalFile::Read(unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

// Loops over short writes; a write of zero bytes counts as failure so the loop cannot spin.
bool LocalFile::WriteAll(const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// When fsync fails the descriptor stays open for the destructor; it is cleared before close so a
// close error cannot lead to a second close.
bool LocalFile::SyncAndClose() {
    if (::fsync(static_cast<int>(handle_)) != 0)
        return false;
    const int fd = static_cast<int>(handle_);
    handle_ = kClosed;
    return ::close(fd) == 0;
}

std::FILE* CreateStdioFile(const std::filesystem::path& path) {
    // The glibc "e" flag opens the stream close-on-exec.
    return std::fopen(path.c_str(), "wbe");
}

std::string SystemError() {
    return std::strerror(errno);
}

} // namespace pelorin::update
