// TplSocket against a scripted peer on loopback: transport failures, the
// error replies, the port fallback and HttpGet, each as a table of cases.
#include "core/net/TplSocket.h"

#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/net/Frame.h"
#include "core/net/Protocol.h"
#include "support/ScriptedPeer.h"

#include <asio/error.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pelorin;
using namespace pelorin::net;
using namespace std::chrono_literals;
using namespace std::string_literals;
using pelorin::test::BlackholeListener;
using pelorin::test::ClosedLoopbackPort;
using pelorin::test::Script;
using pelorin::test::ScriptedPeer;
using pelorin::test::Step;

constexpr int kShortMs = 300;

// A fresh settings store, the two well-known ports redirected to whatever a
// test chooses (refused by default), and every dialled port recorded.
class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pelorin-socket-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("PELORIN_CONFIG_DIR", dir_.c_str(), 1);
        for (const char* v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        SetSettingsBackend(nullptr);
        refused_ = ClosedLoopbackPort();
        Route(refused_, refused_);
    }
    void TearDown() override {
        SetServerPortMapForTesting(nullptr);
        unsetenv("PELORIN_CONFIG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Where 50147 and 80 lead; any other port leads to a refused one.
    void Route(int port50147, int port80) {
        SetServerPortMapForTesting([this, port50147, port80](int port) {
            std::lock_guard lock(m_);
            attempts_.push_back(port);
            if (port == kDefaultServerPort)
                return port50147;
            if (port == kFallbackServerPort)
                return port80;
            return refused_;
        });
    }
    std::vector<int> Attempts() {
        std::lock_guard lock(m_);
        return attempts_;
    }

    std::filesystem::path dir_;
    int refused_ = 0;
    std::mutex m_;
    std::vector<int> attempts_;
};

// --- Replies ---------------------------------------------------------------

struct ReplyCase {
    const char* name;
    Script script; // after the peer has read the request
    bool ok;
    int code;
    std::string replyCode;
    std::string body;
    std::optional<std::string> text; // checked when set
};

TEST_F(SocketTest, ReceiveReplyTable) {
    const std::string fullText = K("전체 텍스트 작업 실행이 실패했습니다");
    const std::string timeLimit = K("시간 제한이 만료되었습니다");
    const std::string daily = K("시스템 점검시간0");
    const std::string other = K("시스템 점검시간1");
    const std::string big(1 << 20, 'b');
    const std::vector<ReplyCase> cases = {
        {"data reply",
         {Step::SendReply("CT00", "a\x01"
                                  "b\x02")},
         true,
         0,
         "CT00",
         "a\x01"
         "b\x02",
         ""},
        {"large reply", {Step::SendReply("SN00", big)}, true, 0, "SN00", big, ""},
        {"code only", {Step::SendReply("LG06", "")}, true, 0, "LG06", "", ""},
        {"zero-length frame", {Step::SendRaw("\0\0\0\0"s)}, true, 0, "", "", ""},
        {"too short to decipher", {Step::SendFrame("abc", false)}, true, 0, "", "", ""},
        {"error, no rule",
         {Step::SendReply("LG00", "ERRORno such member")},
         false,
         ERR_SERVER,
         "LG00",
         "ERRORno such member",
         "no such member"},
        {"error, empty text",
         {Step::SendReply("LG00", "ERROR")},
         false,
         ERR_SERVER,
         "LG00",
         "ERROR",
         ""},
        {"error -2",
         {Step::SendReply("SN00", "ERROR" + fullText)},
         false,
         ERR_FULLTEXT,
         "SN00",
         "ERROR" + fullText,
         fullText},
        {"error -3",
         {Step::SendReply("SN00", "ERRORx " + timeLimit)},
         false,
         ERR_TIMEOUT_TEXT,
         "SN00",
         "ERRORx " + timeLimit,
         "x " + timeLimit},
        {"error -99",
         {Step::SendReply("SN00", "ERROR" + daily)},
         false,
         ERR_MAINTENANCE_DAILY,
         "SN00",
         "ERROR" + daily,
         daily},
        {"error -98",
         {Step::SendReply("SN00", "ERROR" + other)},
         false,
         ERR_MAINTENANCE_OTHER,
         "SN00",
         "ERROR" + other,
         other},
        {"error -4",
         {Step::SendReply("LG00", "ERRORINVALID_PROTOCOL")},
         false,
         ERR_INVALID_PROTOCOL,
         "LG00",
         "ERRORINVALID_PROTOCOL",
         "INVALID_PROTOCOL"},
        {"error -4, lower case",
         {Step::SendReply("LG00", "ERRORinvalid_protocol")},
         false,
         ERR_INVALID_PROTOCOL,
         "LG00",
         "ERRORinvalid_protocol",
         "invalid_protocol"},
        {"precedence -3 over -99",
         {Step::SendReply("SN00", "ERROR" + daily + timeLimit)},
         false,
         ERR_TIMEOUT_TEXT,
         "SN00",
         "ERROR" + daily + timeLimit,
         daily + timeLimit},
        {"precedence -2 over -3",
         {Step::SendReply("SN00", "ERROR" + timeLimit + fullText)},
         false,
         ERR_FULLTEXT,
         "SN00",
         "ERROR" + timeLimit + fullText,
         std::nullopt},
        {"precedence -99 over -98",
         {Step::SendReply("SN00", "ERROR" + other + daily)},
         false,
         ERR_MAINTENANCE_DAILY,
         "SN00",
         "ERROR" + other + daily,
         std::nullopt},
        {"lower-case error is data",
         {Step::SendReply("LG00", "error")},
         true,
         0,
         "LG00",
         "error",
         ""},
        {"read time-out",
         {Step::Delay(1500ms)},
         false,
         ERR_RECV_READ_TIMEOUT,
         "",
         "",
         "Read timed out."},
        {"time-out inside a frame",
         {Step::SendRaw("\0\0\0\x20"
                        "abc"s),
          Step::Delay(1500ms)},
         false,
         ERR_RECV_READ_TIMEOUT,
         "",
         "",
         "Read timed out."},
        {"peer closes before a frame",
         {Step::Close()},
         false,
         0,
         "",
         "",
         "Connection Closed Gracefully."},
        {"peer closes mid-header",
         {Step::SendRaw("\0\0"s), Step::Close()},
         false,
         0,
         "",
         "",
         "Connection Closed Gracefully."},
        {"peer closes mid-frame",
         {Step::SendRaw("\0\0\0\x20"
                        "abc"s),
          Step::Close()},
         false,
         0,
         "",
         "",
         "Connection Closed Gracefully."},
        {"peer resets", {Step::Reset()}, false, WSAECONNRESET, "", "", std::nullopt},
        {"oversized length",
         {Step::SendRaw("\x04\0\0\x01"s)},
         false,
         ERR_RECV_UNKNOWN,
         "",
         "",
         std::nullopt},
        {"largest length",
         {Step::SendRaw("\x7F\xFF\xFF\xFF"s)},
         false,
         ERR_RECV_UNKNOWN,
         "",
         "",
         std::nullopt},
        {"negative length",
         {Step::SendRaw("\xFF\xFF\xFF\xFE"s)},
         false,
         ERR_RECV_UNKNOWN,
         "",
         "",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script = {Step::ExpectRequest("CT00")};
        script.insert(script.end(), c.script.begin(), c.script.end());
        ScriptedPeer peer({script});
        Route(peer.Port(), refused_);
        TplSocket s("1.0.0.1506");
        ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs))
            << s.ErrorCode << " " << s.ErrorText;
        ASSERT_TRUE(s.SendRequest("CT00"));
        std::string body = "stale", code = "stale";
        EXPECT_EQ(s.ReceiveReply(body, code), c.ok);
        EXPECT_EQ(s.ErrorCode, c.code) << s.ErrorText;
        EXPECT_EQ(code, c.replyCode);
        EXPECT_EQ(body, c.body);
        if (c.text) {
            EXPECT_EQ(s.ErrorText, *c.text);
        }
        if (c.code == ERR_RECV_UNKNOWN) {
            EXPECT_NE(s.ErrorText.find("out of range"), std::string::npos) << s.ErrorText;
        }
        EXPECT_PEER_OK(peer);
    }
}

TEST_F(SocketTest, SeveralFramesAndRequestsOnOneConnection) {
    ScriptedPeer peer({{
        Step::ExpectRequest("SN00", std::vector<std::string>{"kw", "", "1"}),
        Step::SendReply("SN00", "page1"),
        Step::SendReply("SN00", "page2"),
        Step::SendReply("SN00", "_PLEND_"),
        Step::ExpectRequest("CL06", std::vector<std::string>{"6.1"}),
        Step::ExpectClose(),
    }});
    Route(peer.Port(), refused_);
    {
        TplSocket s("1.0.0.1506");
        ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
        ASSERT_TRUE(s.SendRequest(BuildRequest("", "SN00", {"kw", "", "1"})));
        std::vector<std::string> bodies;
        std::string body, code;
        while (s.ReceiveReply(body, code) && body != "_PLEND_")
            bodies.push_back(body);
        EXPECT_EQ(bodies, (std::vector<std::string>{"page1", "page2"}));
        EXPECT_EQ(body, "_PLEND_");
        ASSERT_TRUE(s.SendRequest("CL066.1"));
    } // destroying the object closes the connection
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].prefix, "1.0.0.1506");
}

TEST_F(SocketTest, VersionPrefixIsTrimmedAndLeftOutWhenEmpty) {
    struct Case {
        std::string given;
        std::string sent; // "" = no prefix, no 0x04 0x04
    };
    const std::vector<Case> cases = {
        {"1.0.0.1506", "1.0.0.1506"},
        {"  1.0.0.1506\r\n", "1.0.0.1506"},
        {"\t\x01"
         "2.0\x1F ",
         "2.0"},
        {"", ""},
        {" \r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ScriptedPeer peer({{Step::ExpectRequestWithPrefix(c.sent, "CT00")}});
        Route(peer.Port(), refused_);
        TplSocket s(c.given);
        EXPECT_EQ(s.VersionPrefix, c.sent);
        ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
        ASSERT_TRUE(s.SendRequest("CT00"));
        ASSERT_TRUE(peer.Wait());
        EXPECT_PEER_OK(peer);
        const auto req = peer.Requests().at(0);
        EXPECT_EQ(req.plain, c.sent.empty() ? "CT00"
                                            : c.sent + "\x04\x04"
                                                       "CT00");
    }
}

TEST_F(SocketTest, RequestsAreEncipheredUnlessAskedNotTo) {
    ScriptedPeer peer({{
        Step::ExpectRequest("LG00", std::vector<std::string>{"a@b.c", "pw"}),
        Step::ExpectRequest("LG00", std::vector<std::string>{"x"}, /*enciphered=*/false),
    }});
    Route(peer.Port(), refused_);
    TplSocket s("");
    ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    ASSERT_TRUE(s.SendRequest("LG00a@b.c\x01pw"));
    ASSERT_TRUE(s.SendRequest("LG00x", false));
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].raw.size(), std::string("LG00a@b.c\x01pw").size() + 16);
    EXPECT_EQ(requests[1].raw, "LG00x");
}

TEST_F(SocketTest, WithoutConnectionSendAndReceiveFailWithCodeZero) {
    TplSocket s("1.0");
    EXPECT_FALSE(s.SendRequest("CT00"));
    EXPECT_EQ(s.ErrorCode, 0);
    EXPECT_EQ(s.ErrorText, "Not Connected");
    std::string body = "x", code = "y";
    EXPECT_FALSE(s.ReceiveReply(body, code));
    EXPECT_EQ(s.ErrorCode, 0);
    EXPECT_FALSE(s.ErrorText.empty());
    EXPECT_EQ(body, "");
    EXPECT_EQ(code, "");
    // A failed Connect leaves no connection either.
    EXPECT_FALSE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    EXPECT_FALSE(s.SendRequest("CT00"));
    EXPECT_EQ(s.ErrorCode, 0);
}

TEST_F(SocketTest, SendToAPeerThatWentAwayIsASocketError) {
    ScriptedPeer peer({{Step::ExpectRequest("CT00"), Step::Reset()}});
    Route(peer.Port(), refused_);
    TplSocket s("1.0");
    ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    ASSERT_TRUE(s.SendRequest("CT00"));
    ASSERT_TRUE(peer.Wait());
    std::this_thread::sleep_for(50ms);
    // The first write may still be accepted by the kernel; a later one fails.
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i)
        failed = !s.SendRequest(std::string(64 * 1024, 'x'));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(s.ErrorCode == WSAECONNRESET || s.ErrorCode == WSAECONNABORTED) << s.ErrorCode;
}

// --- Connect and the port fallback ----------------------------------------

enum class Where { Refused, Peer, Blackhole };

struct FallbackCase {
    const char* name;
    std::optional<int> stored; // ServerPort before Connect
    Where at50147;
    Where at80;
    bool ok;
    std::vector<int> attempts;
    std::optional<int> storedAfter; // nullopt: deleted
    int code;
};

TEST_F(SocketTest, PortFallbackTable) {
    const std::vector<FallbackCase> cases = {
        {"default, 50147 answers",
         std::nullopt,
         Where::Peer,
         Where::Refused,
         true,
         {50147},
         50147,
         0},
        {"default, only 80 answers",
         std::nullopt,
         Where::Refused,
         Where::Peer,
         true,
         {50147, 80},
         80,
         0},
        {"stored 50147, only 80 answers",
         50147,
         Where::Refused,
         Where::Peer,
         true,
         {50147, 80},
         80,
         0},
        {"stored 80, 80 answers", 80, Where::Refused, Where::Peer, true, {80}, 80, 0},
        {"stored 80, only 50147 answers",
         80,
         Where::Peer,
         Where::Refused,
         true,
         {80, 50147},
         50147,
         0},
        {"stored 80, nothing answers",
         80,
         Where::Refused,
         Where::Refused,
         false,
         {80, 50147, 80},
         std::nullopt,
         WSAECONNREFUSED},
        {"default, nothing answers",
         std::nullopt,
         Where::Refused,
         Where::Refused,
         false,
         {50147, 80},
         std::nullopt,
         WSAECONNREFUSED},
        {"stored other port, only 80 answers",
         4321,
         Where::Refused,
         Where::Peer,
         true,
         {4321, 50147, 80},
         80,
         0},
        {"stored other port, nothing answers",
         4321,
         Where::Refused,
         Where::Refused,
         false,
         {4321, 50147, 80},
         std::nullopt,
         WSAECONNREFUSED},
        {"both time out",
         std::nullopt,
         Where::Blackhole,
         Where::Blackhole,
         false,
         {50147, 80},
         std::nullopt,
         ERR_CONNECT_CONNECT_TIMEOUT},
        {"time-out, then refused",
         std::nullopt,
         Where::Blackhole,
         Where::Refused,
         false,
         {50147, 80},
         std::nullopt,
         WSAECONNREFUSED},
        {"time-out, then 80 answers",
         std::nullopt,
         Where::Blackhole,
         Where::Peer,
         true,
         {50147, 80},
         80,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(std::vector<Script>(1)); // accepts, then waits
        BlackholeListener hole;
        const auto port = [&](Where w) {
            return w == Where::Peer ? peer.Port() : w == Where::Blackhole ? hole.Port() : refused_;
        };
        DeleteSettingsKey();
        if (c.stored)
            WriteSettingInteger("ServerPort", *c.stored);
        Route(port(c.at50147), port(c.at80));
        attempts_.clear();
        TplSocket s("1.0");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.Connect("127.0.0.1", kShortMs, kShortMs), c.ok);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(Attempts(), c.attempts);
        EXPECT_EQ(s.ErrorCode, c.code) << s.ErrorText;
        EXPECT_EQ(ReadSettingInteger("ServerPort", -1), c.storedAfter.value_or(-1));
        if (c.code == ERR_CONNECT_CONNECT_TIMEOUT) {
            EXPECT_EQ(s.ErrorText, "Connect timed out.");
            EXPECT_LT(took, 5s);
        }
        if (c.code == WSAECONNREFUSED) {
            EXPECT_NE(s.ErrorText.find("10061"), std::string::npos) << s.ErrorText;
        }
    }
}

TEST_F(SocketTest, AfterTotalFailureTheNextConnectStartsAt50147) {
    WriteSettingInteger("ServerPort", 80);
    TplSocket s("1.0");
    EXPECT_FALSE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    ScriptedPeer peer(std::vector<Script>(1)); // accepts, then waits
    Route(peer.Port(), refused_);
    attempts_.clear();
    EXPECT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    EXPECT_EQ(Attempts(), std::vector<int>{50147});
    EXPECT_EQ(ReadSettingInteger("ServerPort", -1), 50147);
}

TEST_F(SocketTest, EmptyHostFailsWithoutTryingPorts) {
    WriteSettingInteger("ServerPort", 80);
    TplSocket s("1.0");
    EXPECT_FALSE(s.Connect("", kShortMs, kShortMs));
    EXPECT_EQ(s.ErrorCode, 0);
    EXPECT_FALSE(s.ErrorText.empty());
    EXPECT_TRUE(Attempts().empty());
    EXPECT_EQ(ReadSettingInteger("ServerPort", -1), 80);
}

TEST_F(SocketTest, HostNamesAreResolved) {
    ScriptedPeer peer({{Step::ExpectRequest("CT00")}});
    Route(peer.Port(), refused_);
    TplSocket s("1.0");
    ASSERT_TRUE(s.Connect("localhost", 2000, kShortMs)) << s.ErrorCode << " " << s.ErrorText;
    ASSERT_TRUE(s.SendRequest("CT00"));
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
}

TEST_F(SocketTest, ConnectReplacesThePreviousConnection) {
    ScriptedPeer peer({{Step::ExpectClose()}, {Step::ExpectRequest("CT00")}});
    Route(peer.Port(), refused_);
    TplSocket s("1.0");
    ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    ASSERT_TRUE(s.SendRequest("CT00"));
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    EXPECT_EQ(peer.Accepted(), 2);
}

TEST(WsaErrorNumber, MapsSystemErrors) {
    struct Case {
        std::error_code ec;
        int wsa;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {asio::error::connection_refused, 10061},
        {asio::error::connection_reset, 10054},
        {asio::error::connection_aborted, 10053},
        {asio::error::network_unreachable, 10051},
        {asio::error::host_unreachable, 10065},
        {asio::error::not_socket, 10038},
        {asio::error::bad_descriptor, 10038},
        {asio::error::timed_out, 10060},
        {asio::error::broken_pipe, 10054},
        {asio::error::host_not_found, 11001},
        {asio::error::host_not_found_try_again, 11002},
        {std::error_code(ECONNREFUSED, std::system_category()), 10061},
        {std::error_code(ECONNRESET, std::generic_category()), 10054},
        {asio::error::eof, 0},
        {asio::error::operation_aborted, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WsaErrorNumber(c.ec), c.wsa) << c.ec.message();
}

// --- HttpGet ------------------------------------------------------------------

std::string HttpResponse(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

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
        TplSocket s("");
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
        const auto reads = peer.RawReads();
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].rfind("GET /plupdate/notice.txt HTTP/1.1\r\n", 0), 0u) << reads[0];
    }
}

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
