#pragma once

#include "server/core/Handler.h"
#include "server/core/ServerConfig.h"

#include <memory>
#include <string>

namespace pelorind {

class Feeder;
class ServerContext;

// One running pelorind: storage prepared (and seeded when empty), every
// handler registered, the TCP server, the web host and the feeder started.
// Also used in-process by tests and benchmarks.
class Service {
public:
    explicit Service(ServerConfig config);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Returns false, with the reason logged, when the service cannot start
    // (storage, or an address already in use).
    bool Start();
    void Stop();

    // Takes the settings that may change while the service runs (the
    // maintenance switch, the feed rate, the minimum client version) from
    // a configuration read again; the rest waits for a restart.
    void Reload(const ServerConfig& fresh);

    ServerContext& Context();
    Feeder& GetFeeder();
    std::string TcpAddress() const; // "127.0.0.1:50147"
    int TcpPort() const;
    int HttpPort() const; // 0 when the web host is off

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pelorind
