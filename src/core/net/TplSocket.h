#pragma once

#include "core/net/SocketErrors.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pelorin::net {

class Connection; // the open TCP connection (Asio), private to the socket

// The one way to talk to the server: blocking, owned by one thread. Every
// operation starts by clearing ErrorCode/ErrorText and catches every failure.
//
// Failures become ErrorCode/ErrorText per operation: a socket failure gives
// its Windows Sockets number (see WsaErrorNumber); a connect time-out -111,
// -211, -311, -511; a read time-out -121, -221, -321, -521; a failure with
// only a message (peer closed the connection, no connection, HTTP error
// status) code 0 and the message; anything else -101 (with its text), -201,
// -301, -501. A reply length below 0 or above kMaxFrameLength is -301 with a
// text, and nothing of that size is allocated. Messages are ASCII, except
// the Korean text of -101 (code page 949).
//
// Choices of this implementation:
// - Connect with an empty host fails at once (code 0, "Host is not
//   specified"), without trying ports and without touching ServerPort.
// - A failed attempt that carries only a message counts as failed: the port
//   fallback goes on.
// - Writes are bounded by the read time-out; running out is -221.
// - A time-out of 0 or less means "no time-out".
class TplSocket {
public:
    explicit TplSocket(std::string_view versionPrefix);
    virtual ~TplSocket();
    TplSocket(const TplSocket&) = delete;
    TplSocket& operator=(const TplSocket&) = delete;

    // The port comes from the ServerPort setting with the 50147/80 fallback.
    bool Connect(const std::string& host, int connectTimeoutMs, int readTimeoutMs);
    // One attempt on the given port, without the fallback and without the
    // ServerPort setting (the wire tool; the client always uses Connect).
    bool ConnectTo(const std::string& host, int port, int connectTimeoutMs, int readTimeoutMs);
    bool SendRequest(std::string_view text, bool encipher = true);
    bool ReceiveReply(std::string& body, std::string& replyCode, bool decipher = true);
    bool HttpGet(const std::string& url, std::string& text, int connectTimeoutMs,
                 int readTimeoutMs);

    int ErrorCode = 0;
    std::string ErrorText;
    const std::string VersionPrefix;

private:
    std::unique_ptr<Connection> Client;
};

// Test seam: the TCP port a Connect attempt dials for the port it means
// (50147, 80 or the stored ServerPort). Identity unless a test sets a map;
// pass nullptr to restore it. The ServerPort setting always holds the port
// meant, never the mapped one.
void SetServerPortMapForTesting(std::function<int(int)> map);

// Time-outs the callers use (milliseconds).
inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kReadTimeoutMs = 63000;
inline constexpr int kShortReadTimeoutMs = 3000;
inline constexpr int kLongHttpReadTimeoutMs = 15000;

} // namespace pelorin::net
