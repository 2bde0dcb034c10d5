/*
 * A blocking IPv4 client for the protocol's frames. Its only state is fd_, where -1 means no
 * connection. Connect and Close both go through fd_, so a client can connect again after Close or
 * after a failed Connect. Sending runs SendRequest, then SendFrame, then SendRaw, which loops
 * until every byte is written. Receive reads the fixed-size header, then exactly the announced
 * payload, then deciphers it and splits it. ReceiveUntil and PeerClosed read from the same socket
 * as Receive.
 */
#include "support/WireClient.h"

#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelorin::test {

WireClient::WireClient(std::string versionPrefix) : prefix_(std::move(versionPrefix)) {
}

WireClient::~WireClient() {
    Close();
}

bool WireClient::Connect(const std::string& host, int port, int readTimeoutMs) {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) {
        return false;
    }
    // Milliseconds are split into seconds and microseconds, so 2500 gives 2 s and 500000 µs. With
    // both time-outs set, a stalled peer makes recv or send fail instead of blocking the test.
    timeval tv{readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Turns off Nagle's algorithm, so each small frame goes out at once.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton accepts only dotted IPv4 text, so a host name fails here just as a refused connect
    // does.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

void WireClient::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool WireClient::SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        // With MSG_NOSIGNAL, a write to a closed peer fails with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool WireClient::SendFrame(std::string_view payload) {
    return SendRaw(net::EncodeFrame(payload));
}

bool WireClient::SendRequest(std::string_view code, const std::vector<std::string>& fields) {
    // The payload is enciphered before it is framed, so the frame length counts the enciphered
    // bytes.
    return SendFrame(net::EncipherPayload(net::BuildRequest(prefix_, code, fields)));
}

bool WireClient::ReadExactly(char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd_, data, size, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<WireReply> WireClient::Receive() {
    char header[net::kFrameHeaderSize];
    if (fd_ < 0 || !ReadExactly(header, sizeof header)) {
        return std::nullopt;
    }
    const std::int32_t length = net::DecodeFrameLength(std::string_view(header, sizeof header));
    // A length outside 0 to kMaxFrameLength is refused before the payload buffer is allocated.
    if (length < 0 || length > net::kMaxFrameLength) {
        return std::nullopt;
    }
    std::string payload(static_cast<std::size_t>(length), '\0');
    if (!ReadExactly(payload.data(), payload.size())) {
        return std::nullopt;
    }
    const net::Reply reply = net::SplitReply(net::DecipherPayload(payload));
    return WireReply{reply.code, reply.body};
}

std::vector<WireReply> WireClient::ReceiveUntil(const std::vector<std::string>& endBodies,
                                                int maxFrames) {
    std::vector<WireReply> replies;
    for (int i = 0; i < maxFrames; ++i) {
        auto reply = Receive();
        if (!reply) {
            break;
        }
        // The end frame stays in the result, because it is pushed before the loop stops.
        const bool end =
            std::find(endBodies.begin(), endBodies.end(), reply->body) != endBodies.end() ||
            net::IsErrorBody(reply->body);
        replies.push_back(std::move(*reply));
        if (end) {
            break;
        }
    }
    return replies;
}

bool WireClient::PeerClosed() {
    char byte = 0;
    while (true) {
        // Returns true on an orderly close, and on an error only for a reset. A time-out gives
        // false.
        const ssize_t n = ::recv(fd_, &byte, 1, 0);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            return errno == ECONNRESET;
        }
        // Discard whatever the peer still sends before closing.
    }
}

} // namespace pelorin::test
