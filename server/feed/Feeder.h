#pragma once

#include "server/store/Listing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace pelorind {

class ServerContext;

// Adds new listings drawn from the sample-world generator, at a rate that
// can change while the server runs. Every added listing is committed, then
// handed to the context's arrival hooks (the market-watch matcher).
class Feeder {
public:
    explicit Feeder(ServerContext& context);
    ~Feeder();
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    void Start(); // the pacing thread; SetRate works before and after
    void Stop();

    void SetRate(int perMinute);
    int Rate() const { return rate_.load(); }

    // Adds count listings at once (also what the pacing thread calls).
    std::vector<Listing> AddNow(int count);
    std::uint64_t Added() const { return added_.load(); }

private:
    void Run();

    ServerContext& context_;
    std::atomic<int> rate_{0};
    std::atomic<std::uint64_t> added_{0};
    std::mutex addMutex_; // one writer of new ids at a time
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace pelorind
