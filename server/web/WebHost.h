#pragma once

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace pelorind {

class Feeder;
class ServerContext;

// The service's web host over HTTP: the server address, the smart-update
// list and files, the notices, the recent-keyword and banner panels, the
// help pages, and a small admin interface answered only to loopback
// clients (maintenance, minimum version, feeder rate, adding listings now).
class WebHost {
public:
    WebHost(ServerContext& context, Feeder* feeder);
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Lets another part of the server add its routes (the ingestion
    // endpoint); before Start.
    void AddRoutes(const std::function<void(httplib::Server&)>& install);
    // Lines appended to GET /admin/status (each ending in a newline).
    void AddStatus(std::function<std::string()> lines);

    // Binds the configured address and HTTP port (0 picks one) and serves
    // on a thread of its own. Throws std::runtime_error when binding fails.
    void Start();
    void Stop();
    int Port() const;
    // The service is up: /readyz may say ready (see Operations).
    void MarkStarted();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pelorind
