// The request/reply helper every subsystem uses, and CL06, against a
// scripted peer.
#include "core/net/Exchange.h"

#include "core/net/TplSocket.h"
#include "net/SocketFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace pelorin;
using namespace pelorin::net;
using namespace pelorin::test;

// One Exchange case. reply holds the steps the peer plays once it has checked the request. The
// rest are the expected return value, body, ErrorCode and ErrorText.
struct ExchangeCase {
    const char* name;
    Script reply; // after the peer has read the request
    bool ok;
    std::string body;
    int code;
    std::string text;
};

TEST_F(SocketTest, ExchangeGivesTheBodyOnlyWhenBothStepsWorked) {
    const std::vector<ExchangeCase> cases = {
        {"data", {Step::SendReply("FF04", "0")}, true, "0", 0, ""},
        {"empty body", {Step::SendReply("FD00", "")}, true, "", 0, ""},
        {"error reply",
         {Step::SendReply("FF04", "ERRORno group")},
         false,
         "",
         ERR_SERVER,
         "no group"},
        {"peer closes", {Step::Close()}, false, "", 0, "Connection Closed Gracefully."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with the peer checking an FF04 request with fields "3" and "k". The
        // case's own reply steps are then appended.
        Script script = {Step::ExpectRequest("FF04", std::vector<std::string>{"3", "k"})};
        script.insert(script.end(), c.reply.begin(), c.reply.end());
        ScriptedPeer peer({script});
        // 50147 leads to the peer and 80 is refused, so Connect succeeds on its first attempt.
        Route(peer.Port(), refused_);
        TplSocket s("1.0.0.1506");
        ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
        // Starting from "stale" shows that Exchange overwrites the body: a failure leaves it
        // empty. An ERROR reply moves the text after ERROR into ErrorText with ERR_SERVER.
        std::string body = "stale";
        EXPECT_EQ(Exchange(s, "FF043\x01k", body), c.ok);
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(s.ErrorCode, c.code);
        EXPECT_EQ(s.ErrorText, c.text);
        EXPECT_PEER_OK(peer);
    }
}

TEST_F(SocketTest, ExchangeWithoutConnectionSendsNothing) {
    TplSocket s("1.0");
    std::string body = "stale";
    // With no connection, Exchange fails at once, clears the body and reports "Not Connected".
    EXPECT_FALSE(Exchange(s, "CT00", body));
    EXPECT_EQ(body, "");
    EXPECT_EQ(s.ErrorText, "Not Connected");
}

TEST_F(SocketTest, ClientReportIsSentWithoutReadingAReply) {
    // The CL06 request is the code followed directly by the version, with no field separator.
    EXPECT_EQ(ClientReportRequest("6.1"), "CL066.1");
    // The peer's next step after the request is to expect a close. SendClientReport must therefore
    // return without waiting for a reply, and the socket's scope end closes it.
    ScriptedPeer peer({{Step::ExpectRequestWithPrefix("1.0.0.1506", "CL06"), Step::ExpectClose()}});
    Route(peer.Port(), refused_);
    {
        TplSocket s("1.0.0.1506");
        ASSERT_TRUE(s.Connect("127.0.0.1", kShortMs, kShortMs));
        EXPECT_TRUE(SendClientReport(s, "6.1"));
    }
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
    // On the wire the prefix comes first, then the two 0x04 bytes, then the code and version.
    EXPECT_EQ(peer.Requests().at(0).plain, "1.0.0.1506\x04\x04"
                                           "CL066.1");
}

} // namespace
