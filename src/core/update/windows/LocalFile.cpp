/*
 * Implements the same LocalFile interface over Win32 handles, kept as intptr_t with -1 for a
 * failed open. Each ReadFile and WriteFile call is clamped to the DWORD range, so large buffers
 * are handled without overflowing the count. SystemError turns GetLastError into trimmed message
 * text. Open grants no write sharing, so no other writer can open the file while it is held.
 */
#include "core/update/LocalFile.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace pelorin::update {

namespace {

std::intptr_t Open(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    // Shared for reading and deleting, as the update replaces files that a
    // virus scanner or the indexer may be looking at.
    const HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open becomes -1, the same value the POSIX open gives.
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

HANDLE AsHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// The most bytes one ReadFile or WriteFile call can take, because its count is a DWORD.
constexpr std::size_t kLargestCall = std::numeric_limits<DWORD>::max();

} // namespace

LocalFile LocalFile::OpenForReading(const std::filesystem::path& path) {
    return LocalFile(Open(path, GENERIC_READ, OPEN_EXISTING));
}

LocalFile LocalFile::Create(const std::filesystem::path& path) {
    // CREATE_ALWAYS truncates an existing file, as O_TRUNC does.
    return LocalFile(Open(path, GENERIC_WRITE, CREATE_ALWAYS));
}

LocalFile::LocalFile(LocalFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kClosed;
}

LocalFile::~LocalFile() {
    Close();
}

void LocalFile::Close() {
    if (handle_ != kClosed)
        CloseHandle(AsHandle(handle_));
    handle_ = kClosed;
}

// One ReadFile call may return fewer bytes than asked, 0 at end of file; a request above
// kLargestCall reads at most that many bytes.
std::int64_t LocalFile::Read(unsigned char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(std::min(size, kLargestCall)), &got,
                  nullptr))
        return -1;
    return got;
}

// Advances by the bytes each call wrote; a call that writes nothing fails instead of looping
// forever.
bool LocalFile::WriteAll(const unsigned char* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), data, static_cast<DWORD>(std::min(size, kLargestCall)),
                       &written, nullptr) ||
            written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// On a failed flush the handle stays open for the destructor; it is cleared before CloseHandle so
// it is never closed twice.
bool LocalFile::SyncAndClose() {
    if (!FlushFileBuffers(AsHandle(handle_)))
        return false;
    const HANDLE h = AsHandle(handle_);
    handle_ = kClosed;
    return CloseHandle(h) != 0;
}

std::FILE* CreateStdioFile(const std::filesystem::path& path) {
    // The "N" mode makes the stream's handle non-inheritable by child processes.
    return _wfopen(path.c_str(), L"wbN");
}

std::string SystemError() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // A failed FormatMessageA falls back to the number, for example "error 5"; LocalFree then gets
    // the untouched null pointer.
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // System messages end in CR LF and often a space, which are stripped.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

} // namespace pelorin::update
