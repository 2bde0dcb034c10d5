#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pelorind {

class ServerContext;

// What the pelorind nodes sharing one PostgreSQL database tell each other:
// LISTEN / NOTIFY on one channel, each message "KIND NODE DATA". A node
// never hears its own messages. The listening connection is its own, and is
// opened again (every second) when the database goes away.
class NodeLink {
public:
    using Handler = std::function<void(const std::string& data)>;

    NodeLink(std::string uri, std::string nodeId);
    ~NodeLink();
    NodeLink(const NodeLink&) = delete;
    NodeLink& operator=(const NodeLink&) = delete;

    void On(const std::string& kind, Handler handler);
    void Start();
    void Stop();

    // The NOTIFY statement's text argument for a message of this node.
    std::string Message(const std::string& kind, const std::string& data) const;
    static constexpr const char* kChannel = "pelorind_nodes";

    // True once LISTEN is in place (tests wait for it).
    bool Listening() const { return listening_.load(); }
    // Changes whenever LISTEN is put in place or lost; 0 while not in place.
    // What was learnt from the messages of one epoch may be missing a
    // message in the next.
    std::uint64_t Epoch() const { return listening_.load() ? epoch_.load() : 0; }

private:
    void Run();
    void Deliver(const std::string& payload);

    const std::string uri_;
    const std::string nodeId_;
    std::mutex handlersMutex_;
    std::map<std::string, Handler> handlers_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> listening_{false};
    std::atomic<std::uint64_t> epoch_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
};

} // namespace pelorind
