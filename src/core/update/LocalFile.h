#pragma once

// A file of the program folder read or written as plain bytes through the
// system's own calls, so that a write can be flushed to the disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace pelorin::update {

class LocalFile {
public:
    // Not open when the file cannot be opened; SystemError() tells why.
    static LocalFile OpenForReading(const std::filesystem::path& path);
    // Created, or truncated when it exists.
    static LocalFile Create(const std::filesystem::path& path);

    LocalFile(LocalFile&& other) noexcept;
    LocalFile& operator=(LocalFile&&) = delete;
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    ~LocalFile();

    bool IsOpen() const { return handle_ != kClosed; }
    // Bytes read into buffer, 0 at the end of the file, -1 on an error.
    std::int64_t Read(unsigned char* buffer, std::size_t size);
    bool WriteAll(const unsigned char* data, std::size_t size);
    // Flushes what was written to the disk and closes the file.
    bool SyncAndClose();

private:
    static constexpr std::intptr_t kClosed = -1;
    explicit LocalFile(std::intptr_t handle) : handle_(handle) {}
    void Close();
    std::intptr_t handle_ = kClosed;
};

// A stdio stream on a new (or truncated) file, binary, not inherited by the
// programs this one starts; nullptr when it cannot be created.
std::FILE* CreateStdioFile(const std::filesystem::path& path);

// The system's message for the last failed call of this thread.
std::string SystemError();

} // namespace pelorin::update
