#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace pelorind::member {

// Password hashing (argon2id, 64 MiB and a core for a good while each) on a
// few threads of its own with a short queue, so that a flood of logins can
// neither take every request handler nor every core from the searches. A
// request that finds the queue full is not served (the caller answers that
// the server is busy) rather than waiting on a handler thread.
class PasswordWork {
public:
    PasswordWork(int threads, std::size_t queueLimit);
    ~PasswordWork();
    PasswordWork(const PasswordWork&) = delete;
    PasswordWork& operator=(const PasswordWork&) = delete;

    // Runs work on a hashing thread and waits for its result; nullopt when
    // the queue is full. An exception of work is rethrown here.
    template <typename F> auto Run(F&& work) -> std::optional<std::invoke_result_t<F&>> {
        std::optional<std::invoke_result_t<F&>> result;
        if (!RunJob([&] { result.emplace(work()); })) {
            return std::nullopt;
        }
        return result;
    }

    // Jobs running or waiting, and how many may be.
    std::size_t InFlight();
    std::size_t Capacity() const { return threads_.size() + queueLimit_; }
    std::size_t Threads() const { return threads_.size(); }

    // Half the cores (at least one): hashing never takes them all.
    static int DefaultThreads();

private:
    struct Job {
        std::function<void()> work;
        bool done = false;
        std::exception_ptr error;
    };
    bool RunJob(std::function<void()> work);
    void Worker();

    const std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace pelorind::member
