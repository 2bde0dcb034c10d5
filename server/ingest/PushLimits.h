#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pelorind::ingest {

// Bounds of POST /ingest/v1/listings (listed in server/PROTOCOL.md).
struct PushLimits {
    std::size_t maxBodyBytes = 4 * 1024 * 1024;
    std::size_t maxLines = 1000;
    std::size_t maxLineBytes = 16 * 1024;
    int requestsPerMinute = 60; // per token
};

// Requests per token in fixed windows of one minute, on this node. Allow
// answers 0 when the request may go on, else the seconds until the next
// window opens (the Retry-After).
class RequestWindow {
public:
    explicit RequestWindow(int perMinute) : perMinute_(perMinute) {}
    std::int64_t Allow(const std::string& key, std::int64_t now);

private:
    struct Window {
        std::int64_t start = 0;
        int count = 0;
    };
    const int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

} // namespace pelorind::ingest
