#include "server/core/TcpServer.h"

#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "server/core/Dispatcher.h"
#include "server/core/EventLog.h"
#include "server/core/Limits.h"
#include "server/core/ServerContext.h"

#include <algorithm>
#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelorind {
namespace {

using asio::ip::tcp;
using Millis = std::chrono::milliseconds;

// Salt and vector ahead of every enciphered payload.
constexpr std::size_t kCipherOverhead = 16;

// How long a connection waits before it asks again for room in the request
// budget.
constexpr Millis kBudgetRetry{20};

// Bytes that all connections together hold of requests not yet handled.
class ByteBudget {
public:
    explicit ByteBudget(std::size_t limit) : limit_(limit) {}
    bool TryTake(std::size_t n) {
        std::size_t used = used_.load();
        do {
            if (n > limit_ - used) {
                return false;
            }
        } while (!used_.compare_exchange_weak(used, used + n));
        return true;
    }
    void Give(std::size_t n) { used_.fetch_sub(n); }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

// Open connections, in all and per client address, so that one address
// cannot take every slot.
class ConnectionCounter {
public:
    bool TryAdd(const std::string& address, std::size_t maxTotal, std::size_t maxPerAddress) {
        std::lock_guard lock(mutex_);
        std::size_t& mine = perAddress_[address];
        if (total_ >= maxTotal || mine >= maxPerAddress) {
            if (mine == 0) {
                perAddress_.erase(address);
            }
            return false;
        }
        ++mine;
        ++total_;
        return true;
    }
    void Remove(const std::string& address) {
        std::lock_guard lock(mutex_);
        auto it = perAddress_.find(address);
        if (it != perAddress_.end() && --it->second == 0) {
            perAddress_.erase(it);
        }
        --total_;
    }
    std::size_t Total() const {
        std::lock_guard lock(mutex_);
        return total_;
    }

private:
    mutable std::mutex mutex_;
    std::size_t total_ = 0;
    std::unordered_map<std::string, std::size_t> perAddress_;
};

class Connection : public std::enable_shared_from_this<Connection>, public ReplyWriter {
public:
    // The counter already holds this connection under peer.
    Connection(tcp::socket socket, std::string peer, asio::thread_pool& handlers,
               ServerContext& context, const HandlerRegistry& registry, ConnectionCounter& counter,
               ByteBudget& budget)
        : socket_(std::move(socket)), strand_(socket_.get_executor()), timer_(strand_),
          writeTimer_(strand_), budgetTimer_(strand_), handlers_(handlers), context_(context),
          registry_(registry), counter_(counter), budget_(budget), peer_(std::move(peer)) {
        asio::error_code ec;
        socket_.set_option(tcp::no_delay(true), ec);
    }

    ~Connection() override {
        budget_.Give(held_);
        counter_.Remove(peer_);
    }

    void Start() {
        asio::dispatch(strand_, [self = shared_from_this()] { self->ReadHeader(); });
    }

    // Only once the I/O threads have stopped.
    void CloseAfterStop() { Close(); }

    void CloseFromOutside() {
        asio::post(strand_, [self = shared_from_this()] { self->Close(); });
    }

    bool Send(std::string_view code, std::string_view body) override {
        std::string plain;
        plain.reserve(code.size() + body.size());
        plain.append(code).append(body);
        return SendFrame(pelorin::net::EncodeFrame(pelorin::net::EncipherPayload(plain)));
    }

    bool SendFrame(std::string_view frame) override {
        // Never waits for the peer: a connection whose peer does not read
        // stops reading requests instead (see Finish), so it holds up only
        // itself, never a handler thread.
        std::unique_lock lock(mutex_);
        if (closed_) {
            return false;
        }
        if (queuedBytes_ + frame.size() > limits::kMaxQueuedReplyBytes) {
            lock.unlock();
            CloseFromOutside();
            return false;
        }
        if (queuedBytes_ == 0) {
            // Nothing queued: write from this thread at once, and leave only
            // what the socket does not take to the I/O threads.
            directWriting_ = true;
            lock.unlock();
            const std::optional<std::size_t> written = WriteNow(frame);
            lock.lock();
            directWriting_ = false;
            cv_.notify_all();
            if (!written) {
                lock.unlock();
                CloseFromOutside();
                return false;
            }
            if (*written == frame.size()) {
                return true;
            }
            frame.remove_prefix(*written);
        }
        queuedBytes_ += frame.size();
        lock.unlock();
        asio::post(strand_, [self = shared_from_this(), f = std::string(frame)]() mutable {
            self->Enqueue(std::move(f));
        });
        return true;
    }

private:
    // Non-blocking send of as much as the socket takes; nullopt when the peer
    // is gone. Only while no asynchronous write is queued (see Send), and
    // Close waits for it, so the descriptor cannot change underneath.
    std::optional<std::size_t> WriteNow(std::string_view frame) {
        const int fd = socket_.native_handle();
        std::size_t done = 0;
        while (done < frame.size()) {
            const ssize_t n =
                ::send(fd, frame.data() + done, frame.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                return std::nullopt;
            }
        }
        return done;
    }

    void ArmTimer(int ms) {
        timer_.expires_after(Millis(ms));
        timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) {
                self->Close(); // read time-out: idle too long or a frame left unfinished
            }
        });
    }

    void ReadHeader() {
        if (IsClosed()) {
            return;
        }
        ArmTimer(context_.Config().idleTimeoutMs);
        asio::async_read(socket_, asio::buffer(header_),
                         asio::bind_executor(strand_, [self = shared_from_this()](
                                                          const asio::error_code& ec, std::size_t) {
                             self->OnHeader(ec);
                         }));
    }

    void OnHeader(const asio::error_code& ec) {
        if (ec) {
            Close();
            return;
        }
        const std::int32_t length =
            pelorin::net::DecodeFrameLength(std::string_view(header_.data(), header_.size()));
        if (length < 0 || length > context_.CurrentLimits().maxRequestBytes) {
            Close(); // a length no request has: not our client
            return;
        }
        expected_ = static_cast<std::size_t>(length);
        payload_.clear();
        ArmTimer(context_.Config().frameTimeoutMs);
        ReadPayload();
    }

    // The payload grows as its bytes arrive, one chunk ahead of them. The
    // first chunk of a request is always granted (every normal request fits
    // in it, and there is one per connection); room for the next ones is
    // taken from the budget of all connections just before they are read.
    void ReadPayload() {
        if (IsClosed()) {
            return;
        }
        const std::size_t have = payload_.size();
        if (have == expected_) {
            OnPayload();
            return;
        }
        const std::size_t want = std::min(expected_ - have, limits::kRequestChunkBytes);
        const std::size_t charge = have == 0 ? 0 : want;
        if (charge > 0 && !budget_.TryTake(charge)) {
            // Others hold the budget: wait for them, within the frame time-out.
            budgetTimer_.expires_after(kBudgetRetry);
            budgetTimer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
                if (!ec) {
                    self->ReadPayload();
                }
            });
            return;
        }
        held_ += charge;
        payload_.resize(have + want);
        socket_.async_read_some(
            asio::buffer(payload_.data() + have, want),
            asio::bind_executor(strand_, [self = shared_from_this(), have, want,
                                          charge](const asio::error_code& ec, std::size_t n) {
                self->OnPayloadBytes(ec, have, want, charge, n);
            }));
    }

    void OnPayloadBytes(const asio::error_code& ec, std::size_t have, std::size_t want,
                        std::size_t charge, std::size_t n) {
        payload_.resize(have + n);
        const std::size_t unused = std::min(charge, want - n);
        budget_.Give(unused);
        held_ -= unused;
        if (ec) {
            Close();
            return;
        }
        ReadPayload();
    }

    void OnPayload() {
        timer_.cancel();
        const std::size_t charged = std::exchange(held_, 0);
        std::string payload = std::move(payload_);
        payload_ = std::string();
        asio::post(handlers_, [self = shared_from_this(), payload = std::move(payload), charged] {
            self->Handle(payload);
            self->budget_.Give(charged);
        });
    }

    // On a handler thread.
    void Handle(const std::string& payload) {
        const std::string plain = pelorin::net::DecipherPayload(payload);
        if (payload.size() < kCipherOverhead) {
            // Too short to be enciphered: answer once, then hang up.
            SendError("????", UnknownRequestText());
            Finish(/*keepOpen=*/false);
            return;
        }
        Dispatch(registry_, context_, plain, peer_, *this);
        Finish(/*keepOpen=*/true);
    }

    void Finish(bool keepOpen) {
        asio::post(strand_, [self = shared_from_this(), keepOpen] {
            if (!keepOpen) {
                self->closeWhenFlushed_ = true;
                if (self->queue_.empty()) {
                    self->Close();
                }
                return;
            }
            if (self->queue_.empty()) {
                self->ReadHeader();
            } else {
                self->readWhenFlushed_ = true; // the peer takes its replies first
            }
        });
    }

    void Enqueue(std::string frame) {
        if (IsClosed()) {
            return;
        }
        queue_.push_back(std::move(frame));
        if (queue_.size() == 1) {
            WriteFront();
        }
    }

    void WriteFront() {
        writeTimer_.expires_after(Millis(context_.Config().writeTimeoutMs));
        writeTimer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) {
                self->Close(); // the peer stopped reading
            }
        });
        asio::async_write(socket_, asio::buffer(queue_.front()),
                          asio::bind_executor(strand_, [self = shared_from_this()](
                                                           const asio::error_code& ec,
                                                           std::size_t) { self->OnWritten(ec); }));
    }

    void OnWritten(const asio::error_code& ec) {
        writeTimer_.cancel();
        if (ec) {
            Close();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            queuedBytes_ -= queue_.front().size();
        }
        cv_.notify_all();
        queue_.pop_front();
        if (!queue_.empty()) {
            WriteFront();
        } else if (closeWhenFlushed_) {
            Close();
        } else if (std::exchange(readWhenFlushed_, false)) {
            ReadHeader();
        }
    }

    bool IsClosed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    void Close() {
        {
            std::unique_lock lock(mutex_);
            if (closed_) {
                return;
            }
            closed_ = true;
            cv_.wait(lock, [&] { return !directWriting_; });
        }
        cv_.notify_all();
        asio::error_code ignored;
        timer_.cancel();
        writeTimer_.cancel();
        budgetTimer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    asio::strand<tcp::socket::executor_type> strand_;
    asio::steady_timer timer_;
    asio::steady_timer writeTimer_;
    asio::steady_timer budgetTimer_;
    asio::thread_pool& handlers_;
    ServerContext& context_;
    const HandlerRegistry& registry_;
    ConnectionCounter& counter_;
    ByteBudget& budget_;
    std::string peer_;
    std::array<char, pelorin::net::kFrameHeaderSize> header_{};
    std::size_t expected_ = 0; // announced payload length
    std::string payload_;      // the bytes of it received so far
    std::size_t held_ = 0;     // taken from the budget for payload_
    std::deque<std::string> queue_;
    bool closeWhenFlushed_ = false;
    bool readWhenFlushed_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t queuedBytes_ = 0;
    bool closed_ = false;
    bool directWriting_ = false;
};

} // namespace

struct TcpServer::Impl {
    Impl(ServerContext& c, const HandlerRegistry& r)
        : context(c), registry(r), handlers(static_cast<std::size_t>(c.Config().handlerThreads)),
          acceptor(io), retry(io) {}

    void Accept() {
        acceptor.async_accept(asio::make_strand(io), [this](const asio::error_code& ec,
                                                            tcp::socket socket) {
            if (ec == asio::error::operation_aborted) {
                return;
            }
            if (!ec) {
                asio::error_code peerError;
                const auto endpoint = socket.remote_endpoint(peerError);
                std::string peer = peerError ? std::string() : endpoint.address().to_string();
                const ServerContext::LiveLimits limits = context.CurrentLimits();
                if (peerError ||
                    !counter.TryAdd(peer, static_cast<std::size_t>(limits.maxConnections),
                                    static_cast<std::size_t>(limits.maxConnectionsPerAddress))) {
                    asio::error_code ignored;
                    socket.close(ignored); // over a limit (or gone already): refuse at once
                } else {
                    auto connection =
                        std::make_shared<Connection>(std::move(socket), std::move(peer), handlers,
                                                     context, registry, counter, budget);
                    Track(connection);
                    connection->Start();
                }
            }
            if (ec) {
                // Out of descriptors, say: keep accepting, but not in a busy loop.
                retry.expires_after(Millis(50));
                retry.async_wait([this](const asio::error_code& e) {
                    if (!e) {
                        Accept();
                    }
                });
                return;
            }
            Accept();
        });
    }

    void Track(const std::shared_ptr<Connection>& connection) {
        std::lock_guard lock(connectionsMutex);
        if (connections.size() >= 2 * std::max<std::size_t>(counter.Total(), 64)) {
            std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
        }
        connections.push_back(connection);
    }

    ServerContext& context;
    const HandlerRegistry& registry;
    std::mutex connectionsMutex;
    std::vector<std::weak_ptr<Connection>> connections;
    // Declared before io: connections still held by queued handlers end when
    // io goes, and count themselves off here.
    ConnectionCounter counter;
    ByteBudget budget{limits::kMaxBufferedRequestBytes};
    asio::io_context io;
    asio::thread_pool handlers;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    bool running = false;
};

TcpServer::TcpServer(ServerContext& context, const HandlerRegistry& registry)
    : impl_(std::make_unique<Impl>(context, registry)) {
}

TcpServer::~TcpServer() {
    // A destructor must not throw; a failure to join or lock while stopping
    // is reported and the rest of the shutdown goes on.
    try {
        Stop();
    } catch (const std::exception& e) {
        LogEvent(LogLevel::Error, "tcp_stop_failed", {{"error", e.what()}});
    }
}

void TcpServer::Start() {
    const auto& config = impl_->context.Config();
    const tcp::endpoint endpoint(asio::ip::make_address(config.listenAddress),
                                 static_cast<unsigned short>(config.tcpPort));
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->context.SetTcpEndpoint(Address(), Port());
    impl_->Accept();
    impl_->work.emplace(impl_->io.get_executor());
    for (int i = 0; i < std::max(1, config.ioThreads); ++i) {
        impl_->threads.emplace_back([this] { impl_->io.run(); });
    }
    impl_->running = true;
}

void TcpServer::Stop() {
    if (!impl_->running) {
        return;
    }
    impl_->running = false;
    asio::post(impl_->io, [this] {
        asio::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->retry.cancel();
    });
    impl_->work.reset();
    impl_->io.stop();
    for (auto& t : impl_->threads) {
        t.join();
    }
    impl_->threads.clear();
    {
        // Handlers waiting for a reader must not wait out their time-out.
        std::lock_guard lock(impl_->connectionsMutex);
        for (auto& weak : impl_->connections) {
            if (auto connection = weak.lock()) {
                connection->CloseAfterStop();
            }
        }
        impl_->connections.clear();
    }
    impl_->handlers.stop();
    impl_->handlers.join();
}

std::string TcpServer::Address() const {
    asio::error_code ec;
    const auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? std::string() : endpoint.address().to_string();
}

int TcpServer::Port() const {
    asio::error_code ec;
    const auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

std::size_t TcpServer::OpenConnections() const {
    return impl_->counter.Total();
}

} // namespace pelorind
