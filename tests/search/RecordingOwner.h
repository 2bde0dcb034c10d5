#pragma once

// An owner of search jobs for tests: runs on the test's thread under a
// QCoreApplication, records every progress message and may close a job
// from inside its handler.

#include "core/search/TplNormalSearch.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pelorin::testing {

inline void EnsureQtApp() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Processes events until done() or the guard time ran out.
inline bool ProcessUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds guard = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class RecordingOwner : public search::SearchOwner {
public:
    std::shared_ptr<search::TplNormalSearch> NewJob(const TplSearchInfo& info) {
        auto job =
            std::make_shared<search::TplNormalSearch>(this, thread.Link(), info, ++lastJobId);
        jobs[job->JobID] = job;
        return job;
    }
    void WMSearchProgress(int jobId, int progress) override {
        messages[jobId].push_back(progress);
        if (progress < 0)
            ++ended;
        if (onProgress)
            onProgress(jobId, progress);
    }
    bool WaitEnded(int count) {
        return ProcessUntil([&] { return ended >= count; });
    }

    std::map<int, std::shared_ptr<search::TplNormalSearch>> jobs;
    std::map<int, std::vector<int>> messages;
    std::function<void(int, int)> onProgress;
    int ended = 0;
    int lastJobId = 0;
    OwnerThread thread; // last: detached before the rest goes
};

} // namespace pelorin::testing
