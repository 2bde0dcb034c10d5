/*
 * Stands in for a server in client tests by listening on a loopback port and accepting one
 * connection per script, in order. Each connection gets its own thread, which runs that script's
 * steps: read and check length-prefixed request frames, send frames or raw bytes, read up to a
 * delimiter, pause, close, reset, or wait for the client to close. Parsed requests, raw reads,
 * failure messages and counters are kept under m_, and Wait blocks on cv_ until every script is
 * counted done. The destructor writes a byte to the wakeFds_ pipe to wake the accept poll, delays
 * and lingering reads, so every thread can be joined. ClosedLoopbackPort and BlackholeListener
 * provide ports where connects are refused or hang.
 */
#include "support/ScriptedPeer.h"

#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// Binding port 0 lets the kernel pick a free port, which getsockname reads back into port.
int ListenOnLoopback(int backlog, int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Reads exactly n bytes; false on end of stream, error or the deadline.
bool ReadExact(int fd, std::string& out, std::size_t n, Clock::time_point deadline) {
    // Appends to out instead of replacing it; base keeps earlier bytes, which ReadUntil relies on
    // when it reads one byte per call.
    std::size_t got = 0;
    const std::size_t base = out.size();
    out.resize(base + n);
    while (got < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or interruption loops back to the deadline check, so the wait ends at the
        // deadline and not before.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t r = recv(fd, out.data() + base + got, n - got, 0);
        // A result of 0 means the peer closed the connection in order; below 0 is an error.
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE that
        // would end the test program; only EINTR is retried.
        const ssize_t r = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        sent += static_cast<std::size_t>(r);
    }
    return true;
}

// Control and non-ASCII bytes become <XX> in hex, so byte 0x1F shows as <1F> and failure messages
// stay printable.
std::string Visible(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string Join(const std::vector<std::string>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i)
        out += (i ? ", \"" : "\"") + Visible(v[i]) + "\"";
    return out + "]";
}

} // namespace

// Splits a payload into an optional prefix before PREFIX_SEP, a four-character code and the fields
// between FIELD_SEPs. Stepping to pos + 1 treats FIELD_SEP as one character, and a trailing
// separator yields a final empty field.
ReceivedRequest ParseRequest(std::string plain) {
    ReceivedRequest r;
    r.plain = std::move(plain);
    std::string_view rest = r.plain;
    if (const auto pos = rest.find(net::PREFIX_SEP); pos != std::string_view::npos) {
        r.hasPrefix = true;
        r.prefix = std::string(rest.substr(0, pos));
        rest.remove_prefix(pos + net::PREFIX_SEP.size());
    }
    // A payload shorter than four characters becomes a short code with no fields, because substr
    // and the min clamp at its end.
    r.code = std::string(rest.substr(0, 4));
    rest.remove_prefix(std::min<std::size_t>(4, rest.size()));
    if (!rest.empty()) {
        std::size_t start = 0;
        for (;;) {
            const auto pos = rest.find(net::FIELD_SEP, start);
            r.fields.emplace_back(
                rest.substr(start, pos == std::string_view::npos ? pos : pos - start));
            if (pos == std::string_view::npos)
                break;
            start = pos + 1;
        }
    }
    return r;
}

Step Step::ExpectRequest(std::optional<std::string> code,
                         std::optional<std::vector<std::string>> fields, bool enciphered) {
    Step s;
    s.kind = Kind::ExpectRequest;
    s.code = std::move(code);
    s.fields = std::move(fields);
    s.cipher = enciphered;
    return s;
}
Step Step::ExpectRequestWithPrefix(std::string prefix, std::optional<std::string> code) {
    // An empty prefix here means the request must carry no prefix at all; see the prefix checks in
    // RunScript.
    Step s = ExpectRequest(std::move(code));
    s.prefix = std::move(prefix);
    return s;
}
Step Step::SendFrame(std::string plainPayload, bool encipher) {
    Step s;
    s.kind = Kind::SendFrame;
    s.data = std::move(plainPayload);
    s.cipher = encipher;
    return s;
}
Step Step::SendReply(std::string code, std::string body, bool encipher) {
    // The code and the body are joined with no separator between them.
    return SendFrame(code + body, encipher);
}
Step Step::SendRaw(std::string bytes) {
    Step s;
    s.kind = Kind::SendRaw;
    s.data = std::move(bytes);
    return s;
}
Step Step::ReadUntil(std::string delimiter) {
    Step s;
    s.kind = Kind::ReadUntil;
    s.data = std::move(delimiter);
    return s;
}
Step Step::Delay(std::chrono::milliseconds d) {
    Step s;
    s.kind = Kind::Delay;
    s.duration = d;
    return s;
}
Step Step::Close() {
    Step s;
    s.kind = Kind::Close;
    return s;
}
Step Step::Reset() {
    Step s;
    s.kind = Kind::Reset;
    return s;
}
Step Step::ExpectClose(std::chrono::milliseconds timeout) {
    Step s;
    s.kind = Kind::ExpectClose;
    s.duration = timeout;
    return s;
}

// The socket listens and the accept thread runs before the constructor returns, so port_ can be
// used at once.
ScriptedPeer::ScriptedPeer(std::vector<Script> scripts, std::chrono::milliseconds acceptTimeout)
    : scripts_(std::move(scripts)), acceptTimeout_(acceptTimeout) {
    listenFd_ = ListenOnLoopback(16, port_);
    if (pipe2(wakeFds_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedPeer::~ScriptedPeer() {
    // The pipe is never read, so this one byte leaves wakeFds_[0] readable for every thread that
    // polls it.
    const char c = 'x';
    [[maybe_unused]] auto w = write(wakeFds_[1], &c, 1);
    // The accept thread is joined first because it alone appends to connectionThreads_, which
    // makes the loop below free of races.
    if (acceptThread_.joinable())
        acceptThread_.join();
    for (auto& t : connectionThreads_)
        t.join();
    close(listenFd_);
    close(wakeFds_[0]);
    close(wakeFds_[1]);
}

bool ScriptedPeer::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    // The predicate is checked under m_, so a ScriptDone between checks is not missed; false means
    // timeout with scripts still pending.
    return cv_.wait_for(lock, timeout, [this] { return scriptsDone_ == scripts_.size(); });
}

std::vector<ReceivedRequest> ScriptedPeer::Requests() const {
    std::lock_guard lock(m_);
    // Returns copies, so callers can inspect results while connection threads still run.
    return requests_;
}
std::vector<std::string> ScriptedPeer::RawReads() const {
    std::lock_guard lock(m_);
    return rawReads_;
}
std::vector<std::string> ScriptedPeer::Failures() const {
    std::lock_guard lock(m_);
    return failures_;
}
int ScriptedPeer::Accepted() const {
    std::lock_guard lock(m_);
    return accepted_;
}

void ScriptedPeer::Fail(std::string what) {
    std::lock_guard lock(m_);
    failures_.push_back(std::move(what));
}

void ScriptedPeer::ScriptDone() {
    std::lock_guard lock(m_);
    ++scriptsDone_;
    cv_.notify_all();
}

void ScriptedPeer::AcceptLoop() {
    std::size_t i = 0;
    for (; i < scripts_.size(); ++i) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        const int r = poll(p, 2, static_cast<int>(acceptTimeout_.count()));
        // An error or a wake-up byte stops the loop quietly, and only a timeout is recorded as a
        // failure; when both descriptors are ready, the wake-up wins.
        if (r <= 0 || (p[1].revents & POLLIN)) {
            if (r == 0)
                Fail("no connection " + std::to_string(i + 1) + " arrived");
            break;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            Fail("accept failed");
            break;
        }
        {
            std::lock_guard lock(m_);
            ++accepted_;
        }
        // Connection i runs scripts_[i]; scripts_ is never changed after construction, so the
        // reference stays valid in the thread.
        connectionThreads_.emplace_back([this, fd, i] { RunScript(fd, scripts_[i]); });
    }
    // Scripts that never got a connection count as done, so Wait ends.
    for (; i < scripts_.size(); ++i)
        ScriptDone();
}

void ScriptedPeer::RunScript(int fd, const Script& script) {
    bool open = true;
    // Once open is false, the remaining steps of the script are skipped.
    for (std::size_t n = 0; n < script.size() && open; ++n) {
        const Step& step = script[n];
        const std::string where = "step " + std::to_string(n + 1) + ": ";
        switch (step.kind) {
        case Step::Kind::ExpectRequest: {
            std::string header;
            // The 20 s deadline covers the header and the body together.
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            if (!ReadExact(fd, header, 4, deadline)) {
                Fail(where + "no request frame arrived");
                open = false;
                break;
            }
            // The first four bytes carry the frame length, which is checked against 0 and
            // kMaxFrameLength before the body is read.
            const std::int32_t length = net::DecodeFrameLength(header);
            if (length < 0 || length > net::kMaxFrameLength) {
                Fail(where + "bad request length " + std::to_string(length));
                open = false;
                break;
            }
            std::string raw;
            if (!ReadExact(fd, raw, static_cast<std::size_t>(length), deadline)) {
                Fail(where + "request frame cut short");
                open = false;
                break;
            }
            // Parsing sees the deciphered text, while req.raw keeps the bytes as they came over
            // the wire.
            ReceivedRequest req = ParseRequest(step.cipher ? net::DecipherPayload(raw) : raw);
            req.raw = std::move(raw);
            // A mismatch is recorded, but the step still stores the request and the script goes
            // on.
            if (step.code && req.code != *step.code)
                Fail(where + "expected code " + *step.code + ", got " + Visible(req.code));
            if (step.fields && req.fields != *step.fields)
                Fail(where + "expected fields " + Join(*step.fields) + ", got " + Join(req.fields));
            if (step.prefix) {
                if (step.prefix->empty() && req.hasPrefix)
                    Fail(where + "expected no prefix, got \"" + Visible(req.prefix) + "\"");
                if (!step.prefix->empty() && (!req.hasPrefix || req.prefix != *step.prefix))
                    Fail(where + "expected prefix " + *step.prefix + ", got \"" +
                         Visible(req.prefix) + "\"");
            }
            std::lock_guard lock(m_);
            requests_.push_back(std::move(req));
            break;
        }
        case Step::Kind::SendFrame: {
            // Enciphering comes before framing, so the length prefix counts the enciphered bytes.
            const std::string payload = step.cipher ? net::EncipherPayload(step.data) : step.data;
            if (!WriteAll(fd, net::EncodeFrame(payload)))
                Fail(where + "could not send the frame");
            break;
        }
        case Step::Kind::SendRaw:
            if (!WriteAll(fd, step.data))
                Fail(where + "could not send raw bytes");
            break;
        case Step::Kind::ReadUntil: {
            std::string got;
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            // Reading one byte per call takes nothing past the delimiter off the socket; the
            // stored text ends with the delimiter, or holds whatever arrived before a failure.
            while (got.find(step.data) == std::string::npos) {
                if (!ReadExact(fd, got, 1, deadline)) {
                    Fail(where + "delimiter never arrived");
                    open = false;
                    break;
                }
            }
            std::lock_guard lock(m_);
            rawReads_.push_back(std::move(got));
            break;
        }
        case Step::Kind::Delay: {
            // Sleeps, but wakes when the peer is being destroyed.
            pollfd p{wakeFds_[0], POLLIN, 0};
            // A wake-up byte from the destructor ends the pause and the script early.
            if (poll(&p, 1, static_cast<int>(step.duration.count())) > 0)
                open = false;
            break;
        }
        case Step::Kind::Close:
            // A half-close sends FIN while the descriptor stays open until the close at the end of
            // RunScript.
            shutdown(fd, SHUT_WR);
            open = false;
            break;
        case Step::Kind::Reset: {
            // A zero-second linger makes the later close send RST instead of FIN, discarding any
            // data not yet sent.
            linger l{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            open = false;
            break;
        }
        case Step::Kind::ExpectClose: {
            // Incoming data is read and discarded in 50 ms polls until recv reports end of stream
            // or an error, or the deadline passes.
            const auto deadline = Clock::now() + step.duration;
            std::string sink;
            bool closed = false;
            while (Clock::now() < deadline) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) > 0) {
                    char buf[4096];
                    const ssize_t r = recv(fd, buf, sizeof buf, 0);
                    if (r <= 0) {
                        closed = true;
                        break;
                    }
                }
            }
            if (!closed)
                Fail(where + "the client did not close the connection");
            open = false;
            break;
        }
        }
    }
    // The script counts as done before the lingering below, so Wait can return while the
    // connection is still held.
    ScriptDone();
    if (open) {
        // Script ended with the connection open: keep it until the client
        // closes it or the peer is destroyed, so nothing is cut early.
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // Discards whatever the client sends until it closes, an error occurs, 20 s pass with
        // nothing to read, or the wake-up byte arrives.
        while (poll(p, 2, 20000) > 0 && !(p[1].revents & POLLIN)) {
            char buf[4096];
            if (recv(fd, buf, sizeof buf, 0) <= 0)
                break;
        }
    }
    close(fd);
}

// Returns a port the kernel has just handed out and on which this program no longer listens.
int ClosedLoopbackPort() {
    int port = 0;
    const int fd = ListenOnLoopback(1, port);
    close(fd);
    return port;
}

BlackholeListener::BlackholeListener() {
    listenFd_ = ListenOnLoopback(0, port_);
    // A backlog of 0 holds one finished handshake; further SYNs are dropped
    // while the queue is full, so later connects hang.
    const sockaddr_in a = Loopback(port_);
    // Three non-blocking connects fill the accept queue; their results are ignored because a
    // non-blocking connect returns before the handshake ends.
    for (int i = 0; i < 3; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        fillers_.push_back(fd);
    }
    // The queue is full once the first filler's handshake has finished.
    pollfd first{fillers_.front(), POLLOUT, 0};
    // Waits up to 5 s for the first filler to become writable, which marks its handshake as
    // finished.
    poll(&first, 1, 5000);
}

BlackholeListener::~BlackholeListener() {
    for (int fd : fillers_)
        close(fd);
    close(listenFd_);
}

} // namespace pelorin::test
