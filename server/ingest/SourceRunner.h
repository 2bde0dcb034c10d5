#pragma once

#include "server/ingest/ListingIntake.h"
#include "server/ingest/Robots.h"
#include "server/ingest/SourceConfig.h"
#include "server/ingest/SourceHealth.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pelorind {
class ServerContext;
}

namespace pelorind::ingest {

// Fetches every source of the sources folder on its own schedule and takes
// its listings in by the same road as pushed ones. One request at a time
// (so at most one per host), the host's robots.txt obeyed, a politeness
// interval between requests to one host; after an error the interval
// doubles per consecutive failure (up to six hours) and a Retry-After is
// honoured; a source that brings new listings is asked twice as often,
// one that brings none a half less often, within its bounds. Conditional
// GETs save the body when nothing changed. A source file that cannot be
// read, a failed fetch and a recovery are log events.
class SourceRunner {
public:
    SourceRunner(ServerContext& context, const std::filesystem::path& dir);
    ~SourceRunner();
    SourceRunner(const SourceRunner&) = delete;
    SourceRunner& operator=(const SourceRunner&) = delete;

    void Start();
    void Stop();

    std::vector<SourceHealth> Health() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Source {
        SourceConfig config;
        PushingMarket market;
        SourceHealth health;
        std::string etag;
        std::string lastModified;
        Clock::time_point due;
    };
    struct HostState {
        Clock::time_point next;
        RobotsRules robots;
        Clock::time_point robotsUntil;
        bool robotsKnown = false;
    };

    void Run();
    void Poll(Source& source);
    // The robots rules of the source's host, fetched when unknown or a day
    // old; false with error set when they cannot be had.
    bool Robots(const Source& source, HostState& host, std::string& error);
    void Failed(Source& source, const std::string& error, std::optional<int> retryAfter);
    void Succeeded(Source& source, std::int64_t stored);
    void Save(const Source& source);

    ServerContext& context_;
    ListingIntake intake_;
    std::vector<Source> sources_;
    std::map<std::string, HostState> hosts_;
    mutable std::mutex mutex_; // sources_' health, stop_
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace pelorind::ingest
