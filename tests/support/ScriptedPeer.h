#pragma once

// A scripted server on 127.0.0.1 for tests of anything that talks the
// protocol: it listens on an ephemeral port, accepts connections and runs
// one script per connection (in the order they arrive), step by step, each
// on its own thread. Mismatches are collected, never thrown; check Failures() (or use
// EXPECT_PEER_OK) after the exchange.
//
//   ScriptedPeer peer({{
//       Step::ExpectRequest("CT00"),
//       Step::SendReply("CT00", "a\x01" "b"),
//       Step::Close(),
//   }});
//   socket.Connect("127.0.0.1", ...) with the port mapped to peer.Port()

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::test {

// One request as the peer received it.
struct ReceivedRequest {
    std::string raw;   // the frame's payload as it came
    std::string plain; // deciphered (or raw when not enciphered)
    bool hasPrefix = false;
    std::string prefix;              // before 0x04 0x04
    std::string code;                // 4 bytes after the prefix
    std::vector<std::string> fields; // the rest cut at every 0x01 ("" -> none)
};

// Splits a plain request payload into prefix, code and fields.
ReceivedRequest ParseRequest(std::string plain);

struct Step {
    enum class Kind {
        ExpectRequest, // read one frame; optionally check code and fields
        SendFrame,     // write one frame with the given plain payload
        SendRaw,       // write bytes as they are
        ReadUntil,     // read raw bytes until a delimiter (HTTP requests)
        Delay,         // sleep
        Close,         // close the connection (orderly FIN)
        Reset,         // close the connection with a reset (RST)
        ExpectClose,   // wait until the client closes the connection
    };
    Kind kind = Kind::Delay;
    std::string data;
    bool cipher = true;
    std::optional<std::string> code;
    std::optional<std::vector<std::string>> fields;
    std::optional<std::string> prefix;
    std::chrono::milliseconds duration{0};

    static Step ExpectRequest(std::optional<std::string> code = std::nullopt,
                              std::optional<std::vector<std::string>> fields = std::nullopt,
                              bool enciphered = true);
    // Also checks the version prefix ("" means: no prefix and no 0x04 0x04).
    static Step ExpectRequestWithPrefix(std::string prefix,
                                        std::optional<std::string> code = std::nullopt);
    static Step SendFrame(std::string plainPayload, bool encipher = true);
    static Step SendReply(std::string code, std::string body, bool encipher = true);
    static Step SendRaw(std::string bytes);
    static Step ReadUntil(std::string delimiter);
    static Step Delay(std::chrono::milliseconds d);
    static Step Close();
    static Step Reset();
    static Step ExpectClose(std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

using Script = std::vector<Step>;

class ScriptedPeer {
public:
    // One script per connection, in the order the connections arrive.
    explicit ScriptedPeer(std::vector<Script> scripts,
                          std::chrono::milliseconds acceptTimeout = std::chrono::seconds(20));
    ~ScriptedPeer(); // stops waiting and joins
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return port_; }

    // Waits until every script ran to its last step (true) or the time ran
    // out (false). A connection whose script ends without Close or Reset
    // stays open until the client closes it or the peer is destroyed.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    std::vector<ReceivedRequest> Requests() const;
    std::vector<std::string> RawReads() const; // what ReadUntil steps read
    std::vector<std::string> Failures() const;
    int Accepted() const;

private:
    void AcceptLoop();
    void RunScript(int fd, const Script& script);
    void ScriptDone();
    void Fail(std::string what);

    std::vector<Script> scripts_;
    std::chrono::milliseconds acceptTimeout_;
    int listenFd_ = -1;
    int port_ = 0;
    int wakeFds_[2] = {-1, -1};
    std::thread acceptThread_;
    std::vector<std::thread> connectionThreads_; // only the accept thread adds, before finishing
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::size_t scriptsDone_ = 0;
    int accepted_ = 0;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::string> rawReads_;
    std::vector<std::string> failures_;
};

// A port on 127.0.0.1 where nothing listens: connecting is refused.
int ClosedLoopbackPort();

// A listener whose accept queue is full, so that a connect to Port() hangs
// until the client's connect time-out (works offline, unlike an unroutable
// address).
class BlackholeListener {
public:
    BlackholeListener();
    ~BlackholeListener();
    BlackholeListener(const BlackholeListener&) = delete;
    BlackholeListener& operator=(const BlackholeListener&) = delete;
    int Port() const { return port_; }

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

} // namespace pelorin::test

#define EXPECT_PEER_OK(peer)                                                                       \
    do {                                                                                           \
        for (const auto& failure_ : (peer).Failures())                                             \
            ADD_FAILURE() << "scripted peer: " << failure_;                                        \
    } while (0)
