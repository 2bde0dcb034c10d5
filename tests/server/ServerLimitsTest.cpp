// The limits that keep pelorind serving everybody while some connections
// misbehave: readers that never read their replies, and frames announced
// far ahead of their bytes.
#include "WireHelpers.h"
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"
#include "support/PelorindFixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pelorind {
namespace {

using pelorin::test::PelorindProcess;
using pelorin::test::WireClient;
using namespace wiretest;

std::string Header(std::int32_t length) {
    const auto u = static_cast<std::uint32_t>(length);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
            static_cast<char>(u)};
}

// Resident memory of a process in KiB, from /proc.
long ResidentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A connection with a small receive buffer (the kernel's own buffering on
// loopback would otherwise take tens of megabytes) that sends requests and
// never reads.
class StalledReader {
public:
    StalledReader(const PelorindProcess& server) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        const int small = 8 * 1024;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(server.tcpPort));
        ::inet_pton(AF_INET, server.host.c_str(), &address.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~StalledReader() { ::close(fd_); }
    StalledReader(const StalledReader&) = delete;
    StalledReader& operator=(const StalledReader&) = delete;

    bool Send(const std::string& code, const std::vector<std::string>& fields) {
        const std::string frame = pelorin::net::EncodeFrame(
            pelorin::net::EncipherPayload(pelorin::net::BuildRequest("1.0.0.1506", code, fields)));
        return connected_ && ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) ==
                                 static_cast<ssize_t>(frame.size());
    }

private:
    int fd_;
    bool connected_ = false;
};

// A normal search on a connection of its own answers to its end.
void ExpectSearchAnswers(const PelorindProcess& server) {
    WireClient c;
    ASSERT_TRUE(c.Connect(server.host, server.tcpPort));
    ASSERT_TRUE(c.SendRequest("SN00", SearchFields("판매")));
    const auto frames = c.ReceiveUntil({"_PLEND_"});
    ASSERT_FALSE(frames.empty()) << "no answer while others do not read";

    EXPECT_EQ(frames.back().body, "_PLEND_");
}

TEST(StalledReaders, EightConnectionsThatNeverReadHoldUpOnlyThemselves) {
    PelorindProcess::Options options;
    options.listings = 20000; // a search answers a few hundred kilobytes
    // as many stalled readers as handler threads
    PelorindProcess server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    // Eight readers (more than there are handler threads) pipeline far more
    // searches than their socket buffers take (tens of megabytes of
    // replies), and read nothing.
    std::vector<std::unique_ptr<StalledReader>> stalled;
    for (int i = 0; i < 8; ++i) {
        auto c = std::make_unique<StalledReader>(server);
        for (int n = 0; n < 64; ++n) {
            ASSERT_TRUE(c->Send("SN00", SearchFields("판매")));
        }
        stalled.push_back(std::move(c));
    }
    // While the server works through what they sent (their replies pile up
    // within seconds), a normal search keeps being answered.
    for (int round = 0; round < 3; ++round) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ExpectSearchAnswers(server);
    }
}

TEST(RequestSize, TheCapFitsTheLargestRequestAndNothingBeyond) {
    PelorindProcess::Options options;
    options.listings = 200;
    PelorindProcess server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // A frame of exactly the cap is read whole (it deciphers to noise, so
    // the answer is an error) and the connection stays.
    WireClient atCap;
    ASSERT_TRUE(atCap.Connect(server.host, server.tcpPort));
    ASSERT_TRUE(atCap.SendFrame(std::string(64 * 1024, '\x5a')));
    const auto reply = atCap.Receive();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(pelorin::net::IsErrorBody(reply->body));
    ASSERT_TRUE(atCap.SendRequest("CT00", {"5.1"}));
    EXPECT_TRUE(atCap.Receive());
    // One byte more is no request of ours.
    WireClient beyond;
    ASSERT_TRUE(beyond.Connect(server.host, server.tcpPort));
    ASSERT_TRUE(beyond.SendRaw(Header(64 * 1024 + 1)));
    EXPECT_TRUE(beyond.PeerClosed());
}

// Connections that announce a frame and send little or nothing of it. What
// the server holds for them grows with what arrives, not with what was
// announced, and is given back when they go.
TEST(AnnouncedFrames, ThousandAnnouncementsCostLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build's pelorind keeps freed blocks in a quarantine and
    // shadows every byte: a small quarantine, and room for the shadow.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS",
             (std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=16").c_str(), 1);
    constexpr long kOverheadFactor = 4;
#else
    constexpr long kOverheadFactor = 1;
#endif
    PelorindProcess::Options options;
    options.listings = 500;
    options.extraArgs = {"--max-connections-per-address", "5000"};
    PelorindProcess server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ExpectSearchAnswers(server);

    // Generous: a thousand connections may cost a few kilobytes each plus
    // one chunk of their request (4 MiB), the rest of the requests in flight
    // at most the budget of all connections (32 MiB).
    constexpr long kBoundKiB = 64 * 1024 * kOverheadFactor;
    struct Case {
        const char* what;
        std::int32_t announced;
        std::size_t sent;
    };
    const std::vector<Case> cases = {
        {"1 MiB announced, nothing sent", 1 << 20, 0},
        {"64 KiB announced, 100 bytes sent", 64 * 1024, 100},
        {"60 KiB announced, 20 KiB sent", 60 * 1024, 20 * 1024},
        // 56 MB in all: beyond the budget of all connections, the rest waits.
        {"60 KiB announced, 56 KiB sent", 60 * 1024, 56 * 1024},
    };
    for (const auto& c : cases) {
        const long before = ResidentKiB(server.Pid());
        ASSERT_GT(before, 0);
        std::vector<std::unique_ptr<WireClient>> announcers;
        for (int i = 0; i < 1000; ++i) {
            auto a = std::make_unique<WireClient>();
            ASSERT_TRUE(a->Connect(server.host, server.tcpPort)) << i;
            a->SendRaw(Header(c.announced) + std::string(c.sent, 'x'));
            announcers.push_back(std::move(a));
        }
        ExpectSearchAnswers(server); // answered meanwhile
        const long held = ResidentKiB(server.Pid());
        announcers.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ExpectSearchAnswers(server);
        const long after = ResidentKiB(server.Pid());
        std::cout << "[ memory   ] " << c.what << ": " << before << " KiB before, " << held
                  << " KiB with 1000 connections, " << after << " KiB after they closed\n";
        EXPECT_LT(held - before, kBoundKiB) << c.what;
        EXPECT_LT(after - before, kBoundKiB) << c.what;
    }
}

} // namespace
} // namespace pelorind
