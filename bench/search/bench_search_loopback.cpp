// A whole search over loopback that returns 100,000 rows: time to the first
// page, rows per second, and the client process's peak memory. The server
// is a child process that streams 1,000 prepared pages of 100 rows, so its
// memory does not count against the client.

#include "BenchRows.h"
#include "cli/MemorySettings.h"
#include "core/common/Settings.h"
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "core/search/DecodeResultRows.h"
#include "core/search/TplNormalSearch.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// 1000 pages of 100 rows make the 100,000 rows that main requires the search to return.
constexpr int kPages = 1000;
constexpr int kRowsPerPage = 100;

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and any error or zero-byte send gives false.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one frame; buffer holds what came after it.
bool ReadFrame(int fd, std::string& buffer) {
    for (;;) {
        // Bytes left over from an earlier recv are parsed first, so a chunk holding several frames
        // loses none. Any status other than Ok or Bad triggers another read of up to 64 KiB.
        const auto parse = pelorin::net::ParseFrame(buffer);
        if (parse.status == pelorin::net::FrameStatus::Ok) {
            buffer.erase(0, parse.frameSize);
            return true;
        }
        if (parse.status == pelorin::net::FrameStatus::Bad)
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // A closed peer (0) or a receive error ends the read with false, even if part of a frame
        // is buffered.
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// The child: answers every connection's request with the same frames.
[[noreturn]] void Serve(int listenFd, int readyFd) {
    std::string stream;
    // The whole enciphered stream is built before the ready byte is written, so no client timing
    // includes the server's encoding. The final SN00_PLEND_ frame is what ends the search.
    for (const auto& page : pelorin::bench::MakePages(kPages, kRowsPerPage))
        stream += pelorin::net::EncodeFrame(pelorin::net::EncipherPayload("SN00" + page));
    stream += pelorin::net::EncodeFrame(pelorin::net::EncipherPayload("SN00_PLEND_"));
    const char ready = 1;
    if (::write(readyFd, &ready, 1) != 1)
        _exit(1);
    for (;;) {
        // A failed accept ends the child with status 0; otherwise it loops until the parent's
        // SIGTERM.
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0)
            _exit(0);
        std::string buffer;
        // Only the first request frame is read and its content is ignored, so every connection
        // gets the same 1001 frames.
        if (ReadFrame(fd, buffer))
            WriteAll(fd, stream);
        char c;
        // Drains until the client closes, so the client side closes the connection first.
        while (::recv(fd, &c, 1, 0) > 0) {
        }
        ::close(fd);
    }
}

// Returns the process's peak resident size from /proc in megabytes, or 0 if the line is absent.
// For example, "VmHWM:   61440 kB" gives 60.0, because stod skips the spaces and stops at " kB".
double PeakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // Returns -1 when the connection is refused.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class Owner : public pelorin::search::SearchOwner {
public:
    // The first positive progress marks the first page. A negative one records the final code and
    // time and leaves the Qt event loop, which makes QCoreApplication::exec return in the caller.
    void WMSearchProgress(int, int progress) override {
        // A default time_point serves as "not yet set", so only the first page is timed.
        if (progress > 0 && firstPage == Clock::time_point{})
            firstPage = Clock::now();
        if (progress < 0) {
            last = progress;
            end = Clock::now();
            QCoreApplication::exit(0);
        }
    }
    Clock::time_point firstPage{}, end{};
    int last = 0;
    pelorin::OwnerThread thread;
};

// Runs one search against the real pelorind with a seeded world, for what
// a server actually delivers. Returns rows per second, 0 when pelorind is
// not built or does not come up; rows receives the count.
double PelorindDeliveredRowsPerSecond(double& rows) {
    namespace fs = std::filesystem;
    // pelorind is looked for relative to this benchmark binary's directory.
    const fs::path binary =
        fs::read_symlink("/proc/self/exe").parent_path() / "../../server/pelorind";
    if (!fs::exists(binary))
        return 0;
    char dirTemplate[] = "/tmp/pelorin-bench-XXXXXX";
    if (!::mkdtemp(dirTemplate))
        return 0;
    int out[2];
    if (::pipe(out) != 0)
        return 0;
    // The child's stdout goes into the pipe so the parent can read the announced port. Port 0 lets
    // the server pick one, and exit code 127 marks a failed exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(binary.c_str(), binary.c_str(), "--data", dirTemplate, "--listen", "127.0.0.1",
                "--port", "0", "--http-port", "-1", "--listings", "200000", "--markets", "300",
                "--max-results", "1000000", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    int port = 0;
    std::string text;
    char c;
    // Reads byte by byte until a line carries the port. The prefix is 24 characters long, so
    // substr(24) is the port number. If the server exits first, read returns 0 and port stays 0.
    while (port == 0 && ::read(out[0], &c, 1) == 1) {
        if (c != '\n') {
            text.push_back(c);
            continue;
        }
        if (text.rfind("pelorind: tcp 127.0.0.1:", 0) == 0)
            port = std::stoi(text.substr(24));
        text.clear();
    }
    double rate = 0;
    if (port != 0) {
        // Points the client's ServerPort setting at the port pelorind announced.
        pelorin::WriteSettingInteger("ServerPort", port);
        Owner owner;
        pelorin::TplSearchInfo info;
        info.SearchKind = "4"; // every listing with fraud reports, over all dates
        info.MemberKey = "0";
        info.Keyword = pelorin::K("더치트");
        info.Category1ID = info.Category2ID = "0";
        info.PriceFrom = info.PriceTo = "0";
        info.DealingKind = info.SellerKind = info.ItemKind = "3";
        info.SafeDealingKind = info.LoginKind = "3";
        info.MarketRank = info.SearchTerm = "0";
        info.TheCheat = "1";
        auto job = std::make_shared<pelorin::search::TplNormalSearch>(&owner, owner.thread.Link(),
                                                                      info, 2);
        const auto start = Clock::now();
        pelorin::search::StartSearchWorker(job, {"127.0.0.1", "1.0.0.1506"});
        QCoreApplication::exec();
        rows = static_cast<double>(job->Results.Count());
        // A rate is given only for a search that ended with PROGRESS_END and delivered rows, timed
        // from start to the end callback.
        if (owner.last == pelorin::search::PROGRESS_END && rows > 0)
            rate = rows / std::chrono::duration<double>(owner.end - start).count();
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    // The error_code overload keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(dirTemplate, ec);
    return rate;
}

} // namespace

int main(int argc, char** argv) {
    // Binding the zeroed address on loopback leaves port 0, so the kernel picks a free port and
    // getsockname reads it back.
    const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd, 8) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("listen");
        return 1;
    }
    const int port = ntohs(a.sin_port);
    int ready[2];
    if (::pipe(ready) != 0)
        return 1;
    // Forks before any QCoreApplication exists. The child never returns from Serve, and the parent
    // closes its copy of the listening socket.
    const pid_t child = ::fork();
    if (child == 0)
        Serve(listenFd, ready[1]);
    ::close(listenFd);
    char byte = 0;
    // A failed read means the child died before signalling, so the benchmark stops.
    if (::read(ready[0], &byte, 1) != 1) // the server has its frames ready
        return 1;

    // Reference: the same frames read raw, without deciphering or decoding.
    double rawSeconds = 0;
    {
        // The raw reference sends one request and reads kPages + 1 frames, the pages plus the end
        // frame. It times from the send to the last frame.
        const int fd = Connect(port);
        std::string buffer;
        const auto t0 = Clock::now();
        WriteAll(fd, pelorin::net::EncodeFrame(pelorin::net::EncipherPayload("SN00")));
        int frames = 0;
        while (frames < kPages + 1 && ReadFrame(fd, buffer))
            ++frames;
        rawSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        ::close(fd);
    }

    QCoreApplication app(argc, argv);
    pelorin::cli::ScopedMemorySettings settings;
    pelorin::WriteSettingInteger("ServerPort", port);
    // The peak before the search is printed to stderr only, as context for the measured peak.
    const double baseline = PeakMegabytes();
    Owner owner;
    pelorin::TplSearchInfo info;
    info.Keyword = "bench";
    auto job =
        std::make_shared<pelorin::search::TplNormalSearch>(&owner, owner.thread.Link(), info, 1);
    const auto start = Clock::now();
    pelorin::search::StartSearchWorker(job, {"127.0.0.1", "1.0.0.1506"});
    QCoreApplication::exec();
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);

    const double rows = static_cast<double>(job->Results.Count());
    // The benchmark fails unless the search ended normally with exactly 100,000 rows.
    if (owner.last != pelorin::search::PROGRESS_END || rows != kPages * kRowsPerPage) {
        std::fprintf(stderr, "search ended with %d after %.0f rows\n", owner.last, rows);
        return 1;
    }
    const double total = std::chrono::duration<double>(owner.end - start).count();
    // Time from the search's start to the first positive progress callback.
    const double first = std::chrono::duration<double>(owner.firstPage - start).count();
    const double peak = PeakMegabytes();

    // Decoding alone, for the client's margin over what arrives.
    const auto pages = pelorin::bench::MakePages(kPages, kRowsPerPage);
    pelorin::ResultTable t;
    const auto d0 = Clock::now();
    for (const auto& p : pages)
        pelorin::search::DecodeResultRows(t, p);
    const double decode = std::chrono::duration<double>(Clock::now() - d0).count();
    // What a server can deliver at best: it has to encipher every page.
    const auto e0 = Clock::now();
    // Summing the sizes uses each enciphered result, and main's exit status depends on the sum.
    std::size_t enciphered = 0;
    for (const auto& p : pages)
        enciphered += pelorin::net::EncipherPayload("SN00" + p).size();
    const double encipher = std::chrono::duration<double>(Clock::now() - e0).count();

    // The first-page ratio compares the client's first page with the raw read of the whole stream.
    std::printf(
        "rows100k_first_page: ratio %.3f (ours %.1f ms, reference %.1f ms whole raw stream)\n",
        first / rawSeconds, first * 1e3, rawSeconds * 1e3);
    // The ratio reduces to rawSeconds / total; for example, raw 0.2 s and search 0.5 s give 0.40.
    std::printf(
        "rows100k_rows_per_s: ratio %.2f (ours %.0f rows/s, reference %.0f rows/s raw frames)\n",
        (rows / total) / (rows / rawSeconds), rows / total, rows / rawSeconds);
    std::printf(
        "rows100k_decode_margin: ratio %.1f (ours %.0f rows/s decoding, reference %.0f rows/s "
        "a server can encipher)\n",
        (rows / decode) / (rows / encipher), rows / decode, rows / encipher);
    // Peak memory is compared with a fixed 60 MB.
    std::printf("rows100k_memory: ratio %.2f (ours %.1f MB, reference 60 MB)\n", peak / 60.0, peak);
    double pelorindRows = 0;
    const double delivered = PelorindDeliveredRowsPerSecond(pelorindRows);
    if (delivered > 0)
        std::printf(
            "decode_vs_pelorind: ratio %.1f (ours %.0f rows/s decoding, reference %.0f rows/s "
            "pelorind delivered, %.0f rows)\n",
            (rows / decode) / delivered, rows / decode, delivered, pelorindRows);
    else
        std::fprintf(stderr, "decode_vs_pelorind: skipped, pelorind not built or not started\n");
    std::fprintf(stderr, "(process peak before the search %.1f MB)\n", baseline);
    // Exits with 1 only if enciphering produced no bytes.
    return enciphered > 0 ? 0 : 1;
}
