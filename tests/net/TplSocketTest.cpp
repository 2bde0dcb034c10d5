// TplSocket against a scripted peer on loopback: replies and their error
// rules, frames in a row, the version prefix and the cipher flag.
#include "core/net/TplSocket.h"

#include "core/common/Cp949.h"
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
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

// Each case gets a fresh peer and socket, sends a CT00 request, then checks ReceiveReply's return
// value, ErrorCode, reply code and body against the table, and ErrorText when the case sets it.
TEST_F(SocketTest, ReceiveReplyTable) {
    // These texts are turned into CP949 by K, the form the peer sends. Each ERROR rule matches its
    // text inside the reply body.
    const std::string fullText = K("전체 텍스트 작업 실행이 실패했습니다");
    const std::string timeLimit = K("시간 제한이 만료되었습니다");
    // The two maintenance texts differ only in their last digit. The precedence cases below join
    // them with each other and with the time-limit text to show which code wins.
    const std::string daily = K("시스템 점검시간0");
    const std::string other = K("시스템 점검시간1");
    // The body is 1 << 20 = 1,048,576 bytes, so the reply must come back whole however the stream
    // delivers it.
    const std::string big(1 << 20, 'b');
    // Literals are split after \x01 and \x02 so that a following hex letter such as "b" is not
    // read into the escape. An empty payload and a 3-byte payload sent without the cipher both
    // count as success with empty code and body. Only the upper-case ERROR prefix makes a failure.
    // A peer close gives ErrorCode 0 with its own text. The 1500 ms delays outlast the read limit
    // that kShortMs sets. The three bad headers all give ERR_RECV_UNKNOWN; read as a signed
    // length, the last one is -2.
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
        // Every script begins by reading the CT00 request, so the steps of the case only run once
        // the request has arrived.
        Script script = {Step::ExpectRequest("CT00")};
        script.insert(script.end(), c.script.begin(), c.script.end());
        // The peer gets the whole script; EXPECT_PEER_OK at the end of the loop checks that it ran
        // as written.
        ScriptedPeer peer({script});
        Route(peer.Port(), refused_);
        TplSocket s("1.0.0.1506");
        // On failure the message prints the code and text that Connect left.
        ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs))
            << s.ErrorCode << " " << s.ErrorText;
        ASSERT_TRUE(s.SendRequest("CT00"));
        // Seeding both outputs with "stale" shows that ReceiveReply overwrites them on every path.
        // The failing cases expect "" for both.
        std::string body = "stale", code = "stale";
        EXPECT_EQ(s.ReceiveReply(body, code), c.ok);
        EXPECT_EQ(s.ErrorCode, c.code) << s.ErrorText;
        EXPECT_EQ(code, c.replyCode);
        EXPECT_EQ(body, c.body);
        // A nullopt text means the wording is not pinned, as in the precedence cases where the
        // joined text is long.
        if (c.text) {
            EXPECT_EQ(s.ErrorText, *c.text);
        }
        // The exact wording differs with the length, so only the shared "out of range" phrase is
        // checked for every refused header.
        if (c.code == ERR_RECV_UNKNOWN) {
            EXPECT_NE(s.ErrorText.find("out of range"), std::string::npos) << s.ErrorText;
        }
        EXPECT_PEER_OK(peer);
    }
}

// One connection carries a request, three reply frames, a second request and then the close. This
// checks that the socket keeps its place in the stream across several replies.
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
        // The fields "kw", "" and "1" must reach the peer in order, the empty one included.
        ASSERT_TRUE(s.SendRequest(BuildRequest("", "SN00", {"kw", "", "1"})));
        std::vector<std::string> bodies;
        std::string body, code;
        // The loop stops at the first failure or at the _PLEND_ marker, so bodies holds only the
        // pages before the marker.
        while (s.ReceiveReply(body, code) && body != "_PLEND_")
            bodies.push_back(body);
        EXPECT_EQ(bodies, (std::vector<std::string>{"page1", "page2"}));
        EXPECT_EQ(body, "_PLEND_");
        // "CL066.1" is the code CL06 followed by the field "6.1", which is what the script
        // expects.
        ASSERT_TRUE(s.SendRequest("CL066.1"));
    } // destroying the object closes the connection
    // Wait returns only after ExpectClose has seen the close caused by the end of the scope above.
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The version prefix given to the constructor travels with the request and is recorded by the
    // peer.
    EXPECT_EQ(requests[0].prefix, "1.0.0.1506");
}

TEST_F(SocketTest, VersionPrefixIsTrimmedAndLeftOutWhenEmpty) {
    struct Case {
        std::string given;
        std::string sent; // "" = no prefix, no 0x04 0x04
    };
    // Spaces, tabs, line ends and control bytes such as \x01 and \x1F are trimmed from both ends.
    // A prefix made only of these is dropped, just like an empty one.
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
        // The trimmed value is already stored by the constructor, before any connection exists.
        EXPECT_EQ(s.VersionPrefix, c.sent);
        ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
        ASSERT_TRUE(s.SendRequest("CT00"));
        ASSERT_TRUE(peer.Wait());
        EXPECT_PEER_OK(peer);
        // at(0) throws if the peer recorded no request, which stops the case instead of reading
        // past the end.
        const auto req = peer.Requests().at(0);
        // With a prefix, the plain request is the prefix, two 0x04 bytes, then the request.
        // Without one, only the request is sent.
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
    // An empty prefix keeps the raw bytes equal to the request alone, so the last check can
    // compare them exactly.
    TplSocket s("");
    ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    ASSERT_TRUE(s.SendRequest("LG00a@b.c\x01pw"));
    ASSERT_TRUE(s.SendRequest("LG00x", false));
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The enciphered form is exactly 16 bytes longer than the plain text. WireToolTest checks the
    // same growth through the command-line tool.
    EXPECT_EQ(requests[0].raw.size(), std::string("LG00a@b.c\x01pw").size() + 16);
    // With the second argument false, the raw bytes on the wire are the request unchanged.
    EXPECT_EQ(requests[1].raw, "LG00x");
}

// A socket that never connected reports failure with ErrorCode 0 rather than a socket error code.
TEST_F(SocketTest, WithoutConnectionSendAndReceiveFailWithCodeZero) {
    TplSocket s("1.0");
    EXPECT_FALSE(s.SendRequest("CT00"));
    EXPECT_EQ(s.ErrorCode, 0);
    EXPECT_EQ(s.ErrorText, "Not Connected");
    // Seeding the outputs shows that ReceiveReply clears them to "" even when there is no
    // connection.
    std::string body = "x", code = "y";
    EXPECT_FALSE(s.ReceiveReply(body, code));
    EXPECT_EQ(s.ErrorCode, 0);
    EXPECT_FALSE(s.ErrorText.empty());
    EXPECT_EQ(body, "");
    EXPECT_EQ(code, "");
    // A failed Connect leaves no connection either.
    EXPECT_FALSE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    EXPECT_FALSE(s.SendRequest("CT00"));
    // After the failed Connect, sending still fails with code 0, so no half-open socket was left
    // behind.
    EXPECT_EQ(s.ErrorCode, 0);
}

TEST_F(SocketTest, SendToAPeerThatWentAwayIsASocketError) {
    ScriptedPeer peer({{Step::ExpectRequest("CT00"), Step::Reset()}});
    Route(peer.Port(), refused_);
    TplSocket s("1.0");
    ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    ASSERT_TRUE(s.SendRequest("CT00"));
    // After Wait, the peer has read CT00 and reset, but the reset may not yet have reached this
    // side.
    ASSERT_TRUE(peer.Wait());
    // Writes may still be accepted by the kernel until the reset has arrived;
    // a later one fails.
    bool failed = false;
    // The loop sends 64 KiB requests for up to 10 seconds until one fails. It stops at the first
    // failure so ErrorCode still holds that failure.
    for (const auto end = std::chrono::steady_clock::now() + 10s;
         !failed && std::chrono::steady_clock::now() < end;)
        failed = !s.SendRequest(std::string(64 * 1024, 'x'));
    ASSERT_TRUE(failed);
    // Either the reset code or the abort code is accepted, depending on which the stack reports
    // for the dead connection.
    EXPECT_TRUE(s.ErrorCode == WSAECONNRESET || s.ErrorCode == WSAECONNABORTED) << s.ErrorCode;
}

// --- Frames as the stream cuts them ------------------------------------------

std::string Wire(const std::string& code, const std::string& body) {
    // The frame bytes are built by hand here so that cases can cut them at any offset: code and
    // body are enciphered together, then given a length header.
    return EncodeFrame(EncipherPayload(code + body));
}

// Connects to a peer that runs script after reading a CT00 request, sends the
// request and receives as many replies as expected.
struct StreamCase {
    const char* name;
    Script script;
    // A failed receive is expected to leave the body "".
    std::vector<std::string> bodies; // in order; "" after a failure
    // This list must be as long as bodies, since the loop indexes both with the same i.
    std::vector<int> codes;          // ErrorCode of each receive
};

TEST_F(SocketTest, FramesAreCutFromTheStreamWhateverTheWrites) {
    const std::string one = Wire("SN00", "page1");
    const std::string two = Wire("SN00", "page2");
    // These bytes are the largest length, whose exact error text is checked below.
    const std::string refused = "\x7F\xFF\xFF\xFF";
    // Cutting at 2 splits the 4-byte header. Cutting the second frame at 3 leaves a partial header
    // behind a complete frame. The 50 ms delays make the parts arrive as separate reads.
    const std::vector<StreamCase> cases = {
        {"two frames in one write", {Step::SendRaw(one + two)}, {"page1", "page2"}, {0, 0}},
        {"header and payload apart",
         {Step::SendRaw(one.substr(0, 2)), Step::Delay(50ms), Step::SendRaw(one.substr(2))},
         {"page1"},
         {0}},
        {"a frame and the next one's header",
         {Step::SendRaw(one + two.substr(0, 3)), Step::Delay(50ms), Step::SendRaw(two.substr(3))},
         {"page1", "page2"},
         {0, 0}},
        // A refused length is not skipped: nothing behind it is read as a
        // frame, and asking again gives the same error.
        {"refused length, then a frame",
         {Step::SendRaw(refused + one)},
         {"", ""},
         {ERR_RECV_UNKNOWN, ERR_RECV_UNKNOWN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script = {Step::ExpectRequest("CT00")};
        script.insert(script.end(), c.script.begin(), c.script.end());
        ScriptedPeer peer({script});
        Route(peer.Port(), refused_);
        TplSocket s("1.0.0.1506");
        ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
        ASSERT_TRUE(s.SendRequest("CT00"));
        for (std::size_t i = 0; i < c.bodies.size(); ++i) {
            std::string body, code;
            // ReceiveReply returns true exactly when the expected code is 0.
            EXPECT_EQ(s.ReceiveReply(body, code), c.codes[i] == 0) << i;
            EXPECT_EQ(s.ErrorCode, c.codes[i]) << i << " " << s.ErrorText;
            EXPECT_EQ(body, c.bodies[i]) << i;
            if (c.codes[i] == ERR_RECV_UNKNOWN) {
                // The bound in the message comes from kMaxFrameLength, so the test follows that
                // constant if it changes.
                EXPECT_EQ(s.ErrorText, "Reply length 2147483647 is out of range (0 to " +
                                           std::to_string(kMaxFrameLength) + ")");
            }
        }
        EXPECT_PEER_OK(peer);
    }
}

// Bytes that came before a time-out are kept: the frame completes on a
// later receive instead of the stream losing its place.
TEST_F(SocketTest, BytesBeforeATimeOutStayForTheNextReceive) {
    const std::string one = Wire("SN00", "page1");
    // The first 7 bytes are the 4-byte header and 3 payload bytes. The rest follows only after 600
    // ms, which is longer than one read waits.
    ScriptedPeer peer({{Step::ExpectRequest("CT00"), Step::SendRaw(one.substr(0, 7)),
                        Step::Delay(600ms), Step::SendRaw(one.substr(7))}});
    Route(peer.Port(), refused_);
    TplSocket s("1.0.0.1506");
    ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
    ASSERT_TRUE(s.SendRequest("CT00"));
    std::string body, code;
    // The first receive times out while part of the frame is already buffered.
    EXPECT_FALSE(s.ReceiveReply(body, code));
    EXPECT_EQ(s.ErrorCode, ERR_RECV_READ_TIMEOUT);
    bool ok = false;
    // The test allows up to 20 further receives. Any failure among them must still be a time-out;
    // another code would mean the buffered bytes were lost or misread.
    for (int i = 0; i < 20 && !ok; ++i) {
        ok = s.ReceiveReply(body, code);
        if (!ok) {
            ASSERT_EQ(s.ErrorCode, ERR_RECV_READ_TIMEOUT) << s.ErrorText;
        }
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(body, "page1");
    EXPECT_PEER_OK(peer);
}

} // namespace
