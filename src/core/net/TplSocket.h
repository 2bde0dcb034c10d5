#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pelorin::net {

class Connection; // the open TCP connection (Asio), private to the socket

// The one way to talk to the server: blocking, owned by one thread. Every
// operation starts by clearing ErrorCode/ErrorText and catches every failure.
class TplSocket {
public:
    explicit TplSocket(std::string_view versionPrefix);
    virtual ~TplSocket();
    TplSocket(const TplSocket&) = delete;
    TplSocket& operator=(const TplSocket&) = delete;

    // The port comes from the ServerPort setting with the 50147/80 fallback.
    bool Connect(const std::string& host, int connectTimeoutMs, int readTimeoutMs);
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

// Time-outs the callers use (milliseconds).
inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kReadTimeoutMs = 63000;
inline constexpr int kShortReadTimeoutMs = 3000;
inline constexpr int kLongHttpReadTimeoutMs = 15000;

} // namespace pelorin::net
