#include "core/common/OwnerThreadLink.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>

namespace pelorin {

namespace {

// One hand-over. Whoever destroys the last copy of the queued functor
// (after running it, or Qt discarding it with the anchor) releases the
// waiting worker.
struct Call {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;

    void Finish(bool didRun) {
        std::lock_guard lock(mutex);
        if (finished)
            return;
        finished = true;
        ran = didRun;
        done.notify_all();
    }
};

struct Ticket {
    std::shared_ptr<Call> call;
    std::function<void()> step;
    ~Ticket() {
        if (call)
            call->Finish(false);
    }
};

} // namespace

bool HandOverLink::Attached() const {
    std::lock_guard lock(mutex_);
    return anchor_ != nullptr;
}

bool HandOverLink::Run(std::function<void()> step) {
    auto call = std::make_shared<Call>();
    {
        std::unique_lock lock(mutex_);
        if (!anchor_)
            return false;
        if (anchor_->thread() == QThread::currentThread()) {
            lock.unlock();
            step();
            return true;
        }
        auto ticket = std::make_shared<Ticket>();
        ticket->call = call;
        ticket->step = std::move(step);
        QMetaObject::invokeMethod(
            anchor_,
            [ticket] {
                try {
                    ticket->step();
                } catch (...) {
                    // A failing step is the owner's to report; the worker goes on.
                }
                ticket->call->Finish(true);
            },
            Qt::QueuedConnection);
    }
    std::unique_lock lock(call->mutex);
    call->done.wait(lock, [&] { return call->finished; });
    return call->ran;
}

OwnerThread::OwnerThread() : link_(std::make_shared<HandOverLink>()), anchor_(new QObject) {
    std::lock_guard lock(link_->mutex_);
    link_->anchor_ = anchor_;
}

OwnerThread::~OwnerThread() {
    {
        std::lock_guard lock(link_->mutex_);
        link_->anchor_ = nullptr;
    }
    // Discards the steps still queued; their tickets release the workers.
    delete anchor_;
}

bool StartWorker(std::function<void()> job) {
    QThread* worker = nullptr;
    try {
        worker = QThread::create(std::move(job));
    } catch (...) {
        return false;
    }
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

} // namespace pelorin
