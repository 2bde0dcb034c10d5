// TplSocket::HttpGet against a scripted web host: bodies, HTTP errors,
// transport failures, and the server connection left alone.
#include "core/common/Cp949.h"
#include "core/net/TplSocket.h"
#include "net/SocketFixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pelorin;
using namespace pelorin::net;
using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace pelorin::test;

// --- HttpGet ------------------------------------------------------------------

std::string HttpResponse(const std::string& status, const std::string& body) {
    // Content-Length and "Connection: close" tell the client exactly where the body ends.
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// errorText is compared only when set, while any failing row must still have some error text.
// readTimeoutMs defaults to the short time-out.
struct HttpCase {
    const char* name;
    Script script;
    bool ok;
    int code;
    std::string text;                     // the output
    std::optional<std::string> errorText; // checked when set
    int readTimeoutMs = kShortMs;
};

TEST_F(SocketTest, HttpGetTable) {
    const std::string korean = K("공지사항\r\n둘째 줄");
    // A non-2xx status returns false with ErrorCode 0 and the status line as ErrorText. The 4000
    // ms delays far outlast the 300 ms read time-out, and even after 3 of 100 body bytes the
    // output is empty, not partial.
    const std::vector<HttpCase> cases = {
        {"200 with body",
         {Step::ReadUntil("\r\n\r\n"), Step::SendRaw(HttpResponse("200 OK", korean))},
         true,
         0,
         korean,
         ""},
        {"200, empty body",
         {Step::ReadUntil("\r\n\r\n"), Step::SendRaw(HttpResponse("200 OK", ""))},
         true,
         0,
         "",
         ""},
        {"404",
         {Step::ReadUntil("\r\n\r\n"), Step::SendRaw(HttpResponse("404 Not Found", "nope"))},
         false,
         0,
         "",
         "HTTP/1.1 404 Not Found"},
        {"500",
         {Step::ReadUntil("\r\n\r\n"),
          Step::SendRaw(HttpResponse("500 Internal Server Error", ""))},
         false,
         0,
         "",
         "HTTP/1.1 500 Internal Server Error"},
        {"closed without answer",
         {Step::ReadUntil("\r\n\r\n"), Step::Close()},
         false,
         0,
         "",
         std::nullopt},
        {"read time-out",
         {Step::ReadUntil("\r\n\r\n"), Step::Delay(4000ms)},
         false,
         ERR_HTTP_READ_TIMEOUT,
         "",
         "Read timed out."},
        {"read time-out inside the body",
         {Step::ReadUntil("\r\n\r\n"),
          Step::SendRaw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"), Step::Delay(4000ms)},
         false,
         ERR_HTTP_READ_TIMEOUT,
         "",
         "Read timed out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer({c.script});
        // HttpGet needs no Connect and no prefix. It dials the host and port taken from the URL.
        TplSocket s("");
        // "stale" shows that the output is replaced on success and cleared on failure.
        std::string text = "stale";
        const bool ok =
            s.HttpGet("http://127.0.0.1:" + std::to_string(peer.Port()) + "/plupdate/notice.txt",
                      text, kShortMs, c.readTimeoutMs);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(s.ErrorCode, c.code) << s.ErrorText;
        EXPECT_EQ(text, c.text);
        if (c.errorText) {
            EXPECT_EQ(s.ErrorText, *c.errorText);
        }
        if (!c.ok) {
            EXPECT_FALSE(s.ErrorText.empty());
        }
        EXPECT_PEER_OK(peer);
        // Each case must send exactly one request, and its request line carries the path taken
        // from the URL.
        const auto reads = peer.RawReads();
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].rfind("GET /plupdate/notice.txt HTTP/1.1\r\n", 0), 0u) << reads[0];
    }
}

// The same socket is reused across three failures. A refused port gives WSAECONNREFUSED, a silent
// listener gives ERR_HTTP_CONNECT_TIMEOUT, and a malformed URL fails with a message.
TEST_F(SocketTest, HttpGetTransportFailures) {
    TplSocket s("");
    std::string text;
    EXPECT_FALSE(
        s.HttpGet("http://127.0.0.1:" + std::to_string(refused_) + "/x", text, kShortMs, kShortMs));
    EXPECT_EQ(s.ErrorCode, WSAECONNREFUSED) << s.ErrorText;

    BlackholeListener hole;
    EXPECT_FALSE(s.HttpGet("http://127.0.0.1:" + std::to_string(hole.Port()) + "/x", text, kShortMs,
                           kShortMs));
    EXPECT_EQ(s.ErrorCode, ERR_HTTP_CONNECT_TIMEOUT) << s.ErrorText;

    EXPECT_FALSE(s.HttpGet("not a url at all", text, kShortMs, kShortMs));
    EXPECT_FALSE(s.ErrorText.empty());
}

// HttpGet runs on a separate connection. After it, the server connection opened by Connect still
// carries a CT00 request and its reply.
TEST_F(SocketTest, HttpGetLeavesTheServerConnectionAlone) {
    ScriptedPeer web(
        {{Step::ReadUntil("\r\n\r\n"), Step::SendRaw(HttpResponse("200 OK", "203.0.113.5"))}});
    ScriptedPeer server({{Step::ExpectRequest("CT00"), Step::SendReply("CT00", "tree")}});
    Route(server.Port(), refused_);
    TplSocket s("1.0");
    ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    std::string text;
    ASSERT_TRUE(s.HttpGet("http://127.0.0.1:" + std::to_string(web.Port()) + "/plupdate/server.txt",
                          text, kShortMs, kShortMs));
    EXPECT_EQ(text, "203.0.113.5");
    ASSERT_TRUE(s.SendRequest("CT00"));
    std::string body, code;
    ASSERT_TRUE(s.ReceiveReply(body, code));
    EXPECT_EQ(body, "tree");
    EXPECT_PEER_OK(server);
    EXPECT_PEER_OK(web);
}

} // namespace
