/*
 * Google Test cases for the shell session: SendCL06 against a scripted local peer, and the order
 * in which the web host address is chosen. The peer expects one request that starts with the
 * client version and the command, then a close, and keeps each request both as received and as
 * plain text.
 */
#include "ui/shell/Session.h"

#include "core/common/SettingsTable.h"
#include "core/net/TplSocket.h"
#include "platform/TempEnvironment.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>

using namespace pelorin::ui;
using pelorin::test::ScriptedPeer;
using pelorin::test::Step;

TEST(CL06, SendsTheSystemVersionEncipheredAndReadsNoReply) {
    pelorin::test::TempEnvironment env;
    Startup().OsVersionText = "6.18";
    ScriptedPeer peer({{Step::ExpectRequestWithPrefix("1.0.0.1506", "CL06"), Step::ExpectClose()}});
    pelorin::settings::ServerPort.Write(peer.Port());
    {
        pelorin::net::TplSocket socket("1.0.0.1506");
        ASSERT_TRUE(socket.Connect("127.0.0.1", 3000, 3000)) << socket.ErrorText;
        EXPECT_TRUE(SendCL06(socket));
        EXPECT_EQ(socket.ErrorCode, 0);
    }
    ASSERT_TRUE(peer.Wait());
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The last eight plain characters are the command followed by the version text: CL06 then
    // 6.18.
    EXPECT_EQ(requests[0].plain.substr(requests[0].plain.size() - 8), "CL066.18");
    EXPECT_NE(requests[0].raw, requests[0].plain); // enciphered on the wire
}

TEST(WebHost, OptionThenEnvironmentThenDefault) {
    pelorin::test::TempEnvironment env;
    env.Set("PELORIN_WEB_HOST", QString());
    SetWebHostAddress({});
    // With no option and no environment value the local default is used; an environment value
    // loses its trailing slash when joined to a path, and an option is trimmed of spaces and wins
    // over the environment.
    EXPECT_EQ(WebHostAddress(), "http://127.0.0.1:8080");
    env.Set("PELORIN_WEB_HOST", "http://env.example:81/");
    EXPECT_EQ(WebHostUrl("/plupdate/server.txt"), "http://env.example:81/plupdate/server.txt");
    SetWebHostAddress(" http://option.example ");
    EXPECT_EQ(WebHostAddress(), "http://option.example");
    // Clearing the option lets later tests fall back to the environment or the default again.
    SetWebHostAddress({});
}
