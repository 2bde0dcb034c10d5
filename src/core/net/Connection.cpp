/*
 * Implements a blocking TCP client over one Asio io_context. Resolve bounds the name lookup. Run
 * drives a single asynchronous operation to completion or time-out, and Connect, Write and
 * ReadSome are each one such operation. ReadFrame alternates ParseFrame over pending_ with
 * ReadSome until a whole frame is buffered. pending_ persists between calls, so bytes read beyond
 * one frame feed the next call.
 */
#include "core/net/Connection.h"

#include "core/net/Frame.h"

#include <algorithm>
#include <asio/connect.hpp>
#include <asio/error.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelorin::net {

namespace {

// Name resolution on a helper thread, so that a slow resolver cannot hold a
// caller past its connect time-out (an abandoned lookup finishes on its own).
struct Lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::error_code ec;
    asio::ip::tcp::resolver::results_type results;
};

// A literal address skips resolution. Otherwise Lookup is held by a shared_ptr, so the detached
// thread can still write into it after this call has returned on a time-out.
std::optional<Failure> Resolve(const std::string& host, int port, int timeoutMs,
                               std::vector<asio::ip::tcp::endpoint>& out) {
    std::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) {
        out.emplace_back(address, static_cast<unsigned short>(port));
        return std::nullopt;
    }
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, port] {
        asio::io_context io;
        asio::ip::tcp::resolver resolver(io);
        std::error_code rec;
        auto results = resolver.resolve(host, std::to_string(port), rec);
        std::lock_guard lock(lookup->m);
        lookup->ec = rec;
        lookup->results = std::move(results);
        lookup->done = true;
        lookup->cv.notify_all();
    }).detach();
    std::unique_lock lock(lookup->m);
    const auto ready = [&] { return lookup->done; };
    // A time-out of 0 or less waits for the lookup without limit.
    if (timeoutMs > 0) {
        if (!lookup->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
            return Failure::ConnectTimeout();
    } else {
        lookup->cv.wait(lock, ready);
    }
    if (lookup->ec)
        return Failure::FromError(lookup->ec);
    for (const auto& entry : lookup->results)
        out.push_back(entry.endpoint());
    // A lookup that reports no error but yields no endpoints is turned into host_not_found.
    if (out.empty())
        return Failure::FromError(asio::error::host_not_found);
    return std::nullopt;
}

} // namespace

// Starts one asynchronous operation and runs it for at most timeoutMs.
// Returns false when it did not finish in time (it is then cancelled).
template <typename Start>
bool Connection::Run(Start start, int timeoutMs, std::error_code& result, std::size_t* bytes) {
    bool done = false;
    // restart is needed because io_ is left stopped by the previous run_for or run.
    io_.restart();
    start([&](const std::error_code& ec, std::size_t n) {
        done = true;
        result = ec;
        if (bytes)
            *bytes = n;
    });
    if (timeoutMs > 0)
        io_.run_for(std::chrono::milliseconds(timeoutMs));
    else
        io_.run();
    if (done)
        return true;
    // The handler captures done, result and bytes from this frame, so it must run before Run
    // returns. Cancelling and running io_ again delivers it with operation_aborted.
    std::error_code ignored;
    socket_.cancel(ignored);
    io_.restart();
    io_.run(); // the handler runs with operation_aborted
    return false;
}

std::optional<Failure> Connection::Connect(const std::string& host, int port,
                                           int connectTimeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<asio::ip::tcp::endpoint> endpoints;
    if (auto f = Resolve(host, port, connectTimeoutMs, endpoints))
        return f;
    // Resolution time is charged against the connect budget. For example, 3000 ms minus 2990 ms
    // spent leaves 10 ms. The floor of 1 keeps a used-up budget from becoming 0, which Run would
    // treat as no limit.
    int left = connectTimeoutMs;
    if (connectTimeoutMs > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        left = std::max<int>(1, connectTimeoutMs - static_cast<int>(spent));
    }
    std::error_code result;
    const bool finished = Run(
        [&](auto handler) {
            // async_connect tries the endpoints in order. The adapter drops the endpoint it
            // reached and reports 0 bytes, so the handler has Run's signature.
            asio::async_connect(socket_, endpoints,
                                [handler](const std::error_code& ec,
                                          const asio::ip::tcp::endpoint&) { handler(ec, 0); });
        },
        left, result, nullptr);
    if (!finished)
        return Failure::ConnectTimeout();
    if (result)
        return Failure::FromError(result);
    std::error_code ignored;
    // Disables Nagle's algorithm so small requests go out at once. A failure to set the option is
    // ignored.
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    return std::nullopt;
}

std::optional<Failure> Connection::Write(std::string_view bytes) {
    std::error_code result;
    const bool finished = Run(
        [&](auto handler) {
            asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()), handler);
        },
        readTimeoutMs_, result, nullptr);
    // A write that overruns its time-out is reported as a read time-out.
    if (!finished)
        return Failure::ReadTimeout();
    if (result)
        return Failure::FromError(result);
    return std::nullopt;
}

std::optional<Failure> Connection::ReadSome(std::size_t limit) {
    const std::size_t base = pending_.size();
    // The buffer is grown by limit and the read lands in its tail. It is then shrunk to what
    // actually arrived, so bytes from a cancelled or failed read are kept.
    pending_.resize(base + limit);
    std::error_code result;
    std::size_t read = 0;
    const bool finished = Run(
        [&](auto handler) {
            socket_.async_read_some(asio::buffer(pending_.data() + base, limit), handler);
        },
        readTimeoutMs_, result, &read);
    pending_.resize(base + read);
    if (!finished)
        return Failure::ReadTimeout();
    if (result)
        return Failure::FromError(result);
    return std::nullopt;
}

std::optional<Failure> Connection::ReadFrame(std::string& payload, std::string& refused) {
    constexpr std::size_t kMinRead = 64 * 1024;
    constexpr std::size_t kMaxRead = 1 << 20;
    for (;;) {
        const FrameParse frame = ParseFrame(pending_);
        // A refused length returns no Failure, only refused, so callers must check refused as well
        // as the result. Nothing is consumed.
        if (frame.status == FrameStatus::Bad) {
            refused = "Reply length " + std::to_string(DecodeFrameLength(pending_)) +
                      " is out of range (0 to " + std::to_string(kMaxFrameLength) + ")";
            return std::nullopt;
        }
        if (frame.status == FrameStatus::Ok) {
            // When the frame fills the buffer, the payload is taken by swapping rather than
            // copying. After the swap, pending_ holds payload's old contents, which are then
            // cleared.
            if (frame.frameSize == pending_.size()) { // the usual case: nothing behind it
                pending_.erase(0, kFrameHeaderSize);
                payload.swap(pending_);
                pending_.clear();
            } else {
                // frame.payload views pending_, so it is copied out before the frame is erased.
                payload.assign(frame.payload);
                pending_.erase(0, frame.frameSize);
            }
            return std::nullopt;
        }
        // Still incomplete: the bytes missing from the header, or from the
        // frame once its length is known.
        std::size_t missing = kFrameHeaderSize - std::min(pending_.size(), kFrameHeaderSize);
        // For example, with 2 bytes buffered, 2 are missing. With a header saying 100 and 30 bytes
        // buffered, 4 + 100 - 30 = 74 are missing.
        if (missing == 0) {
            const auto length = static_cast<std::size_t>(DecodeFrameLength(pending_));
            missing = kFrameHeaderSize + length - pending_.size();
        }
        // Each read asks for at least 64 KiB and at most 1 MiB. Asking for 74 missing bytes still
        // offers 65536, and any bytes of a following frame stay in pending_.
        if (auto f = ReadSome(std::clamp(missing, kMinRead, kMaxRead)))
            return f;
    }
}

} // namespace pelorin::net
