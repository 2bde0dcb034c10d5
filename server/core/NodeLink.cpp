/*
 * Runs one background thread that keeps its own PostgreSQL connection listening on the node
 * channel and hands each message from another node to the handler registered for its kind. Start
 * launches Run once, and Stop sets the stop flag, wakes the retry wait and joins the thread. Run
 * opens the connection again after any failure, one second later. It bumps the epoch both when
 * LISTEN is in place and when it is lost, so callers comparing epochs can tell that a message may
 * have been missed. Handlers are copied out under handlersMutex_ and called without it held.
 */
#include "server/core/NodeLink.h"

#include "server/core/EventLog.h"

#include <pqxx/pqxx>

namespace pelorind {
namespace {

// Ties notifications on kChannel for one connection to a callback; the second argument of the call
// is ignored.
class Receiver final : public pqxx::notification_receiver {
public:
    Receiver(pqxx::connection_base& conn, std::function<void(const std::string&)> deliver)
        : pqxx::notification_receiver(conn, NodeLink::kChannel), deliver_(std::move(deliver)) {}
    void operator()(const std::string& payload, int) override { deliver_(payload); }

private:
    std::function<void(const std::string&)> deliver_;
};

} // namespace

NodeLink::NodeLink(std::string uri, std::string nodeId)
    : uri_(std::move(uri)), nodeId_(std::move(nodeId)) {
}

NodeLink::~NodeLink() {
    Stop();
}

void NodeLink::On(const std::string& kind, Handler handler) {
    std::lock_guard lock(handlersMutex_);
    handlers_[kind] = std::move(handler);
}

void NodeLink::Start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
}

void NodeLink::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string NodeLink::Message(const std::string& kind, const std::string& data) const {
    return kind + " " + nodeId_ + " " + data;
}

// The payload is "KIND NODE DATA", and one without a second blank is dropped. Example: "listing
// 4711 52" gives kind "listing", node "4711" and data "52". DATA is everything after the second
// blank, so it may itself contain blanks.
void NodeLink::Deliver(const std::string& payload) {
    const auto first = payload.find(' ');
    const auto second = first == std::string::npos ? first : payload.find(' ', first + 1);
    if (second == std::string::npos) {
        return;
    }
    // Compares the NODE field in place; a message this node sent through Announce comes back to it
    // on its own LISTEN.
    if (payload.compare(first + 1, second - first - 1, nodeId_) == 0) {
        return; // our own
    }
    // The handler is copied so that it runs without the lock, and an On for the same kind during
    // the call does not affect it.
    Handler handler;
    {
        std::lock_guard lock(handlersMutex_);
        const auto it = handlers_.find(payload.substr(0, first));
        if (it == handlers_.end()) {
            return;
        }
        handler = it->second;
    }
    // Any std::exception from a handler (a malformed id given to std::stoll, a database error) is
    // logged here and the listening thread carries on.
    try {
        handler(payload.substr(second + 1));
    } catch (const std::exception& e) {
        // The message may name a member: only its kind and a pseudonym are logged.
        LogEvent(LogLevel::Error, "node_message_failed",
                 {{"kind", payload.substr(0, first)},
                  {"data", Pseudonym(payload.substr(second + 1))},
                  {"error", e.what()}});
    }
}

void NodeLink::Run() {
    while (!stop_) {
        try {
            pqxx::connection conn(uri_);
            Receiver receiver(conn, [this](const std::string& p) { Deliver(p); });
            conn.get_notifs(); // sends LISTEN
            // The epoch is bumped before listening_ is set, so a reader of Epoch() that sees
            // listening_ true also sees the new epoch.
            ++epoch_;
            listening_ = true;
            while (!stop_) {
                // Waits at most 0.2 s for a notification, so a Stop is noticed within that time;
                // notifications reach Deliver through the receiver.
                conn.await_notification(0, 200000);
            }
        } catch (const std::exception& e) {
            // listening_ drops before the epoch moves on, so Epoch() reads 0 until LISTEN is back.
            listening_ = false;
            ++epoch_;
            if (!stop_) {
                LogEvent(LogLevel::Warning, "node_link_lost", {{"error", e.what()}});
            }
        }
        std::unique_lock lock(mutex_);
        // Waits one second before reconnecting, or returns at once when Stop sets the flag.
        cv_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_.load(); });
    }
    listening_ = false;
}

} // namespace pelorind
