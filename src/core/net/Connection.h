#pragma once

// The open TCP connection behind a TplSocket: blocking calls over Asio, each
// bounded by a time-out, and the bytes received but not yet handed out as a
// frame. Private to the socket.

#include "core/net/SocketErrors.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::net {

class Connection {
public:
    explicit Connection(int readTimeoutMs) : readTimeoutMs_(readTimeoutMs) {}

    std::optional<Failure> Connect(const std::string& host, int port, int connectTimeoutMs);

    // Writes all bytes; bounded by the read time-out.
    std::optional<Failure> Write(std::string_view bytes);

    // Reads until one whole frame is buffered and moves its payload out. A
    // length the frame code refuses sets refused to the reason and consumes
    // nothing, so the stream is not read past a header it cannot trust. Each
    // wait for data is bounded by the read time-out; bytes that arrived
    // before a failure stay for the next call.
    std::optional<Failure> ReadFrame(std::string& payload, std::string& refused);

private:
    // Appends what arrives (at least one byte, at most limit) to pending_.
    std::optional<Failure> ReadSome(std::size_t limit);

    template <typename Start>
    bool Run(Start start, int timeoutMs, std::error_code& result, std::size_t* bytes);

    asio::io_context io_;
    asio::ip::tcp::socket socket_{io_};
    int readTimeoutMs_;
    std::string pending_;
};

} // namespace pelorin::net
