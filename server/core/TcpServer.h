#pragma once

#include "server/core/Handler.h"

#include <atomic>
#include <memory>
#include <string>

namespace pelorind {

class ServerContext;

// The service's TCP side: one request/reply exchange after another on each
// connection, frames and cipher from src/core/net. Sockets run on a fixed
// pool of I/O threads; handlers run on a second fixed pool, so a slow query
// never holds up the sockets and a slow reader only holds its own handler.
class TcpServer {
public:
    TcpServer(ServerContext& context, const HandlerRegistry& registry);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds to the configured address and port (0 picks one) and starts the
    // threads. Throws std::system_error when the address cannot be bound.
    void Start();
    void Stop();

    std::string Address() const;
    int Port() const;
    std::size_t OpenConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pelorind
