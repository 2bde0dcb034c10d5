#pragma once

// A bare protocol client for tests that must also misbehave: it speaks the
// frames and the cipher of src/core/net over a blocking loopback socket and
// can send any bytes at all.
//
//   WireClient c;
//   ASSERT_TRUE(c.Connect("127.0.0.1", port));
//   c.SendRequest("CT00", {"5.1"});
//   auto reply = c.Receive(); // reply->code, reply->body

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::test {

struct WireReply {
    std::string code;
    std::string body;
};

class WireClient {
public:
    explicit WireClient(std::string versionPrefix = "1.0.0.1506");
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    bool Connect(const std::string& host, int port, int readTimeoutMs = 10000);
    void Close();

    // The request enciphered and framed, as the client sends it.
    bool SendRequest(std::string_view code, const std::vector<std::string>& fields);
    // Any bytes, unframed.
    bool SendRaw(std::string_view bytes);
    // One frame with the given payload (not enciphered by this call).
    bool SendFrame(std::string_view payload);

    // One reply frame, deciphered; nullopt on time-out or a closed peer.
    std::optional<WireReply> Receive();
    // Frames until a body equals one of the end markers (included), at most
    // maxFrames; stops early on a failed receive.
    std::vector<WireReply> ReceiveUntil(const std::vector<std::string>& endBodies,
                                        int maxFrames = 100000);
    // True when the peer closed the connection (reads end) within the time-out.
    bool PeerClosed();

    const std::string& VersionPrefix() const { return prefix_; }

private:
    bool ReadExactly(char* data, std::size_t size);

    std::string prefix_;
    int fd_ = -1;
};

} // namespace pelorin::test
