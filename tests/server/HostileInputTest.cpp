// Hostile input never crashes or stalls pelorind and loses nothing stored:
// bad lengths, frames that do not decipher, unknown codes, slow clients,
// readers that stop reading, and thousands of connections opened and dropped.
#include "WireHelpers.h"
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "support/PelorindFixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace pelorind {
namespace {

using pelorin::test::PelorindProcess;
using pelorin::test::WireClient;
using namespace wiretest;

class HostileInput : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        PelorindProcess::Options options;
        options.listings = 3000;
        // Short time-outs so that slow clients are dropped within the test.
        options.extraArgs = {"--idle-timeout-ms", "400", "--frame-timeout-ms", "400"};
        server_ = new PelorindProcess(options);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

protected:
    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        ASSERT_TRUE(client.Connect(server_->host, server_->tcpPort));
    }

    // The server still answers a normal request on a new connection. Dropped
    // connections are cleaned up behind the scenes, and until then they may
    // hold their address's slots: try for a while.
    static void ExpectServerAnswers() {
        std::optional<pelorin::test::WireReply> reply;
        for (int attempt = 0; attempt < 200 && !reply; ++attempt) {
            WireClient c;
            if (c.Connect(server_->host, server_->tcpPort) && c.SendRequest("CT00", {"5.1"})) {
                reply = c.Receive();
            }
            if (!reply) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code, "CT00");
        EXPECT_FALSE(pelorin::net::IsErrorBody(reply->body));
    }

    static std::string Header(std::int32_t length) {
        const auto u = static_cast<std::uint32_t>(length);
        return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                static_cast<char>(u)};
    }

    static PelorindProcess* server_;
    WireClient client;
};

PelorindProcess* HostileInput::server_ = nullptr;

TEST_F(HostileInput, ImpossibleLengthsCloseTheConnection) {
    for (const std::int32_t length : {-1, -2147483647 - 1, 64 * 1024 * 1024, 2 * 1024 * 1024}) {
        WireClient c;
        ASSERT_TRUE(c.Connect(server_->host, server_->tcpPort));
        ASSERT_TRUE(c.SendRaw(Header(length)));
        EXPECT_TRUE(c.PeerClosed()) << length;
    }
    ExpectServerAnswers();
}

TEST_F(HostileInput, FrameTooShortToDecipherIsAnsweredThenClosed) {
    ASSERT_TRUE(client.SendFrame("short"));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(pelorin::net::IsErrorBody(reply->body));
    EXPECT_TRUE(client.PeerClosed());
    ExpectServerAnswers();
}

TEST_F(HostileInput, GarbageAndUnknownCodesGetErrorsOnALiveConnection) {
    const std::vector<std::string> payloads = {
        std::string(64, '\x5a'),                                    // deciphers to noise
        pelorin::net::EncipherPayload("1.0.0.1506\x04\x04ZZ99abc"), // unknown code
        pelorin::net::EncipherPayload("1.0.0.1506\x04\x04"
                                      "SN00"), // no fields at all
        pelorin::net::EncipherPayload("1.0.0.1506\x04\x04"
                                      "CT"), // no code
        pelorin::net::EncipherPayload(""),   // empty request
    };
    for (const auto& payload : payloads) {
        ASSERT_TRUE(client.SendFrame(payload));
        const auto reply = client.Receive();
        ASSERT_TRUE(reply);
        EXPECT_TRUE(pelorin::net::IsErrorBody(reply->body)) << reply->body;
    }
    // Still the same connection.
    ASSERT_TRUE(client.SendRequest("CT00", {"5.1"}));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, "CT00");
}

TEST_F(HostileInput, SlowClientsAreDropped) {
    // Half a header, then silence; a header without its payload; nothing at all.
    WireClient halfHeader;
    ASSERT_TRUE(halfHeader.Connect(server_->host, server_->tcpPort));
    ASSERT_TRUE(halfHeader.SendRaw(std::string("\0\0", 2)));
    WireClient noPayload;
    ASSERT_TRUE(noPayload.Connect(server_->host, server_->tcpPort));
    ASSERT_TRUE(noPayload.SendRaw(Header(100) + "partial"));
    EXPECT_TRUE(halfHeader.PeerClosed());
    EXPECT_TRUE(noPayload.PeerClosed());
    EXPECT_TRUE(client.PeerClosed()); // idle after connecting
    ExpectServerAnswers();
}

TEST_F(HostileInput, ReaderThatStopsReadingHoldsNothingUp) {
    // A long search whose replies nobody reads, then the connection dropped.
    for (int i = 0; i < 4; ++i) {
        WireClient c;
        ASSERT_TRUE(c.Connect(server_->host, server_->tcpPort));
        ASSERT_TRUE(c.SendRequest("SN00", SearchFields("판매")));
    }
    ExpectServerAnswers();
}

TEST_F(HostileInput, ThousandsOfConnectionsOpenedAndDroppedLoseNothing) {
    const auto before = server_->HttpGet("/admin/status");
    ASSERT_TRUE(before);
    const auto fed = server_->FeedNow(2);
    ASSERT_EQ(fed.size(), 2u);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<WireClient>> clients;
        for (int i = 0; i < 100; ++i) {
            auto c = std::make_unique<WireClient>();
            if (c->Connect(server_->host, server_->tcpPort)) {
                if (i % 3 == 0) {
                    c->SendRaw(Header(50)); // and go away mid-frame
                } else if (i % 3 == 1) {
                    c->SendRequest("SN00", SearchFields("판매")); // and never read
                }
                clients.push_back(std::move(c));
            }
        }
    }
    ExpectServerAnswers();
    const auto after = server_->HttpGet("/admin/status");
    ASSERT_TRUE(after);
    const auto count = [](const std::string& status) {
        return std::stoll(status.substr(status.find("listings ") + 9));
    };
    EXPECT_EQ(count(*after), count(*before) + 2);
}

TEST(PelorindLifecycle, TerminateStopsCleanlyWhileClientsAreConnected) {
    PelorindProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    WireClient idle;
    ASSERT_TRUE(idle.Connect(server.host, server.tcpPort));
    WireClient reading;
    ASSERT_TRUE(reading.Connect(server.host, server.tcpPort));
    ASSERT_TRUE(reading.SendRequest("SN00", SearchFields("판매")));
    ASSERT_TRUE(reading.Receive()); // a search under way, the rest unread
    EXPECT_TRUE(server.Stop());
}

TEST(ConnectionLimits, OneAddressCannotTakeEverySlot) {
    PelorindProcess::Options options;
    options.listings = 500;
    options.extraArgs = {"--max-connections-per-address", "4"};
    PelorindProcess server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    std::vector<std::unique_ptr<WireClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(held.back()->Connect(server.host, server.tcpPort));
        ASSERT_TRUE(held.back()->SendRequest("CT00", {"5.1"}));
        ASSERT_TRUE(held.back()->Receive()); // accepted and served
    }
    WireClient extra;
    ASSERT_TRUE(extra.Connect(server.host, server.tcpPort)); // the kernel accepts it...
    EXPECT_TRUE(extra.PeerClosed());                         // ...pelorind closes it
    held.pop_back();
    // A slot is free again once one is closed.
    bool served = false;
    for (int attempt = 0; attempt < 100 && !served; ++attempt) {
        WireClient again;
        ASSERT_TRUE(again.Connect(server.host, server.tcpPort));
        served = again.SendRequest("CT00", {"5.1"}) && again.Receive().has_value();
        if (!served) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(served);
}

} // namespace
} // namespace pelorind
