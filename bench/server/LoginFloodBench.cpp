// Search latency while a login flood hashes passwords: a real pelorind
// (interactive argon2id cost, 20,000 listings) answers one client's searches
// (a keyword with about a thousand hits) one after another, on a quiet
// server (the reference) and, in turn, three times each, while 16 threads
// each send a failing login every 100 ms from 200 loopback addresses
// (127.0.N.x in phase N, each address a few failures before its own
// limit): ten times the flood that once took a search from 15 ms to a
// second.
//
// Prints for the median and the 99th percentile
//   "name: ratio X (ours A, reference B)"
// with ours the latency during the flood and the reference the quiet one;
// the goal is a ratio under 2.
#include "core/common/Cp949.h"
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"
#include "support/PelorindFixture.h"
#include "support/WireClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using pelorin::K;

constexpr int kSearches = 60; // per phase
constexpr int kPhases = 3;
constexpr int kFloodThreads = 16;
constexpr int kAddresses = 200;

std::vector<std::string> SearchFields() {
    return {"0",       "0", "0", "",  "",  "",  "1", "100", "",  "",  "0",
            K("판매"), "3", "3", "3", "3", "3", "0", "30",  "1", "0", "0"};
}

// Latencies in milliseconds of kSearches searches, sorted.
std::vector<double> SearchLatencies(const pelorin::test::PelorindProcess& server) {
    std::vector<double> ms;
    for (int i = 0; i < kSearches; ++i) {
        pelorin::test::WireClient c;
        const auto start = Clock::now();
        if (!c.Connect(server.host, server.tcpPort, 63000) ||
            !c.SendRequest("SN00", SearchFields()) || c.ReceiveUntil({"_PLEND_"}).empty()) {
            std::fprintf(stderr, "login flood: a search failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

double Percentile(const std::vector<double>& sorted, double p) {
    const auto i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// One failing login from a local address; true when an answer came.
bool FailingLogin(int port, const std::string& localAddress, int n) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    bool answered = false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
        const std::string frame =
            pelorin::net::EncodeFrame(pelorin::net::EncipherPayload(pelorin::net::BuildRequest(
                "1.0.0.1506", "LG00", {"member" + std::to_string(n) + "@example.kr", "wrong"})));
        char header[4];
        answered = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(frame.size()) &&
                   ::recv(fd, header, sizeof header, MSG_WAITALL) == sizeof header;
    }
    ::close(fd);
    return answered;
}

// kFloodThreads threads sending failing logins every 100 ms each, from the
// moment it is made until Stop (or its end).
class Flood {
public:
    // Each phase from addresses of its own, none of them yet at its limit.
    Flood(int port, int phase) {
        for (int t = 0; t < kFloodThreads; ++t) {
            threads_.emplace_back([this, port, phase, t] {
                for (int n = t; !stop_; n += kFloodThreads) {
                    const std::string address =
                        "127.0." + std::to_string(phase) + "." + std::to_string(2 + n % kAddresses);
                    if (FailingLogin(port, address, n)) {
                        ++answered_;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
    }
    ~Flood() { Stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    // The logins answered.
    long Stop() {
        stop_ = true;
        for (auto& t : threads_) {
            if (t.joinable()) {
                t.join();
            }
        }
        return answered_.load();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> answered_{0};
    std::vector<std::thread> threads_;
};

} // namespace

int main() {
    ::unsetenv("PELORIND_ARGON2"); // the production cost
    pelorin::test::PelorindProcess::Options options;
    options.listings = 20000;
    // The same search again and again: without the search cache, so that it
    // runs on the database every time, as a search of its own would.
    options.extraArgs = {"--search-cache-mb", "0"};
    pelorin::test::PelorindProcess server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "login flood: %s\n", error.c_str());
        return 1;
    }
    SearchLatencies(server); // warm the caches
    // Quiet and flooded in turn, kPhases times: a load of the machine that
    // comes and goes weighs on both alike.
    std::vector<double> quiet;
    std::vector<double> flooded;
    long logins = 0;
    double seconds = 0;
    for (int phase = 0; phase < kPhases; ++phase) {
        const auto calm = SearchLatencies(server);
        quiet.insert(quiet.end(), calm.begin(), calm.end());
        Flood flood(server.tcpPort, phase);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto start = Clock::now();
        const auto busy = SearchLatencies(server);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        flooded.insert(flooded.end(), busy.begin(), busy.end());
        logins += flood.Stop();
    }
    std::sort(quiet.begin(), quiet.end());
    std::sort(flooded.begin(), flooded.end());
    std::fprintf(stderr, "login flood: %ld logins answered, %.1f s of searching\n", logins,
                 seconds);
    for (const auto& [name, p] :
         {std::pair{"login_flood_search_p50", 0.50}, std::pair{"login_flood_search_p99", 0.99}}) {
        const double ours = Percentile(flooded, p);
        const double reference = Percentile(quiet, p);
        std::printf("%s: ratio %.2f (ours %.1f ms, reference %.1f ms)\n", name, ours / reference,
                    ours, reference);
    }
    return 0;
}
