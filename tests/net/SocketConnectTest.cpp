// TplSocket's Connect against loopback listeners: the 50147/80 fallback and
// the ServerPort setting, host names, and the socket error numbers.
#include "core/common/Settings.h"
#include "core/net/TplSocket.h"
#include "net/SocketFixture.h"

#include <asio/error.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pelorin;
using namespace pelorin::net;
using namespace std::chrono_literals;
using namespace pelorin::test;

// --- Connect and the port fallback ----------------------------------------

enum class Where { Refused, Peer, Blackhole };

// at50147 and at80 choose where each well-known port leads. attempts is the exact order of ports
// dialled, and a nullopt storedAfter means ServerPort must be gone afterwards.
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
    // A stored port is tried first, then 50147 and 80, skipping whichever equals the stored one.
    // Stored 80 with nothing answering dials 80, 50147, 80. Success saves the answering port and
    // total failure deletes the key. The reported code comes from the last attempt, so a time-out
    // followed by a refusal gives WSAECONNREFUSED.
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
        // An empty script makes the peer accept and then wait, so a connection to it succeeds.
        // Rows that route to hole expect a connect time-out.
        ScriptedPeer peer(std::vector<Script>(1)); // accepts, then waits
        BlackholeListener hole;
        const auto port = [&](Where w) {
            return w == Where::Peer ? peer.Port() : w == Where::Blackhole ? hole.Port() : refused_;
        };
        // The key is deleted on every pass, so the only stored value is the one the row writes.
        DeleteSettingsKey();
        if (c.stored)
            WriteSettingInteger("ServerPort", *c.stored);
        Route(port(c.at50147), port(c.at80));
        // Route records every dialled port, so the list is cleared here to drop earlier entries.
        attempts_.clear();
        TplSocket s("1.0");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.Connect("127.0.0.1", kShortMs, kShortMs), c.ok);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(Attempts(), c.attempts);
        EXPECT_EQ(s.ErrorCode, c.code) << s.ErrorText;
        // -1 stands for a missing key, so it matches a nullopt storedAfter.
        EXPECT_EQ(ReadSettingInteger("ServerPort", -1), c.storedAfter.value_or(-1));
        if (c.code == ERR_CONNECT_CONNECT_TIMEOUT) {
            EXPECT_EQ(s.ErrorText, "Connect timed out.");
            // Each attempt is bounded by the 300 ms connect time-out, so two attempts should
            // finish far under 5 s.
            EXPECT_LT(took, 5s);
        }
        if (c.code == WSAECONNREFUSED) {
            // The refused error text must carry the Windows socket number 10061.
            EXPECT_NE(s.ErrorText.find("10061"), std::string::npos) << s.ErrorText;
        }
    }
}

// The failed Connect deletes ServerPort, so the next Connect starts again at 50147 even though 80
// was stored before.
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

// An empty host fails before any port is dialled. It leaves ErrorCode at 0 with a message and
// keeps the stored port.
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
    // The longer 2000 ms connect time-out leaves room for resolving the name.
    ASSERT_TRUE(s.Connect("localhost", 2000, kShortMs)) << s.ErrorCode << " " << s.ErrorText;
    ASSERT_TRUE(s.SendRequest("CT00"));
    ASSERT_TRUE(peer.Wait());
    EXPECT_PEER_OK(peer);
}

TEST_F(SocketTest, ConnectReplacesThePreviousConnection) {
    // The peer's first connection expects only a close and its second expects CT00. Reconnecting
    // must therefore close the old connection and open a new one.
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
    // asio and errno codes map to Windows socket numbers whether the category is system or
    // generic. broken_pipe maps like a reset and bad_descriptor like not_socket. eof and
    // operation_aborted map to 0.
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

} // namespace
