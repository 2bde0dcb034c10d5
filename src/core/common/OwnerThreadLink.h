#pragma once

// The blocking hand-over from a worker thread to its owner's thread.
//
// The owner (on its own thread, which runs a Qt event loop) keeps an
// OwnerThread; workers keep the shared HandOverLink it hands out:
//
//   OwnerThread owner;                                   // owner thread
//   auto link = owner.Link();                            // give to workers
//   bool ran = link->Run([&] { ... });                   // worker thread
//
// Run blocks the worker until the step has run on the owner's thread. It
// returns false without running the step once the owner is gone (its
// OwnerThread destroyed), also when the owner goes while the step waits in
// the queue: a worker never runs a step after its owner ended and never
// waits forever for it.

#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace pelorin {

class HandOverLink {
public:
    // Worker thread (or the owner's thread itself, where it runs at once).
    bool Run(std::function<void()> step);
    bool Attached() const;

private:
    friend class OwnerThread;
    mutable std::mutex mutex_;
    QObject* anchor_ = nullptr; // lives on the owner's thread
};

class OwnerThread {
public:
    OwnerThread();  // binds to the calling thread
    ~OwnerThread(); // detaches every worker's link first
    OwnerThread(const OwnerThread&) = delete;
    OwnerThread& operator=(const OwnerThread&) = delete;

    std::shared_ptr<HandOverLink> Link() const { return link_; }

private:
    std::shared_ptr<HandOverLink> link_;
    QObject* anchor_;
};

// Runs JOB on a thread of its own, which is deleted when the job returns;
// the job reaches its owner through a HandOverLink. False when no thread
// could be made (the job does not run).
bool StartWorker(std::function<void()> job);

} // namespace pelorin
