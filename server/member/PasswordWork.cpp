/*
 * Runs each job on a fixed set of worker threads fed from one bounded queue under a single mutex.
 * RunJob queues a pointer to a Job on its own stack and blocks on finished_ until a worker marks
 * it done, so the Job outlives every use of it. Workers take jobs from the front in order, run
 * them unlocked and keep any exception for the caller to rethrow. Workers exit only once stopping_
 * is set and the queue is empty, so queued callers still get their result.
 */
#include "server/member/PasswordWork.h"

#include <algorithm>
#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace pelorind::member {

PasswordWork::PasswordWork(int threads, std::size_t queueLimit) : queueLimit_(queueLimit) {
    // A zero or negative count still starts one worker.
    for (int i = 0; i < std::max(1, threads); ++i) {
        threads_.emplace_back([this] { Worker(); });
    }
}

PasswordWork::~PasswordWork() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) {
        t.join();
    }
}

std::size_t PasswordWork::InFlight() {
    std::lock_guard lock(mutex_);
    return running_ + queue_.size();
}

int PasswordWork::DefaultThreads() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency() / 2));
}

bool PasswordWork::RunJob(std::function<void()> work) {
    Job job;
    job.work = std::move(work);
    std::unique_lock lock(mutex_);
    // Only waiting jobs count against the limit, since running ones have left queue_: limit 4 with
    // 2 threads admits 6 callers at once.
    if (stopping_ || queue_.size() >= queueLimit_) {
        return false;
    }
    queue_.push_back(&job);
    wake_.notify_one();
    finished_.wait(lock, [&] { return job.done; });
    if (job.error) {
        std::rethrow_exception(job.error);
    }
    return true;
}

void PasswordWork::Worker() {
#ifdef __linux__
    // Below the request handlers: when a core is contended, searches go first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // stopping, and every queued job has run
        }
        Job* job = queue_.front();
        queue_.pop_front();
        ++running_;
        lock.unlock();
        try {
            job->work();
        } catch (...) {
            job->error = std::current_exception();
        }
        lock.lock();
        --running_;
        job->done = true;
        finished_.notify_all();
    }
}

} // namespace pelorind::member
