#pragma once

// The web host's paths for those who run the service:
//   GET /healthz  200 "alive" while the process answers at all
//   GET /readyz   200 "ready" once the service has started, its database
//                 answers and every schema migration it applied is there;
//                 503 with the reason otherwise
//   GET /metrics  the Prometheus text exposition of ServerMetrics

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace pelorind {

class ServerContext;

class Operations {
public:
    explicit Operations(ServerContext& context) : context_(context) {}

    // Before the web host's catch-all routes.
    void Install(httplib::Server& server);
    // The service is up: notes the schema it migrated, from now on ready.
    void MarkStarted();

    // 200 and "ready", or 503 and the reason.
    int Readiness(std::string& text) const;

private:
    ServerContext& context_;
    std::atomic<bool> started_{false};
    std::map<std::string, std::int64_t> schema_; // component -> version at start
    mutable std::mutex schemaMutex_;
};

} // namespace pelorind
