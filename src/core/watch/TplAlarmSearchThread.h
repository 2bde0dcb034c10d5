#pragma once

// The market-watch worker: one scan (FD00) or one registration (FL02) on a
// connection of its own, then CL06, then the finish report.
//
// The owner (the main window, or pelorin-cli's follow loop) lives on a
// thread with a Qt event loop, implements WatchOwner, keeps an OwnerThread
// (declared last) and owns the list through a std::shared_ptr:
//
//   StartWatchWorker(list, link, owner, -1, email, endpoint);       // scan
//   StartWatchWorker(list, link, owner, position, email, endpoint); // register
//
// The worker keeps only weak references to the list and the entry; its
// owner-thread steps run through the blocking hand-over and touch nothing
// once the list or the owner is gone.

#include "core/common/OwnerThreadLink.h"
#include "core/search/TplNormalSearch.h"
#include "core/watch/WatchReplies.h"

#include <QThread>
#include <memory>
#include <string>

namespace pelorin::watch {

class WatchOwner {
public:
    virtual ~WatchOwner() = default;
    // WM_WATCH_RESULTS (sent): rows of this reply, after they were decoded
    // into the list (list.LastDecode tells which).
    virtual void WMWatchResults(int rows) = 0;
    // The alarm step, after the rows were applied.
    virtual void RaiseWatchAlarm(int rowCount) = 0;
    // The worker's very end (NotifyWatchFinished): the owner posts
    // WM_WATCH_FINISHED to itself. scan is false for a registration.
    virtual void NotifyWatchFinished(bool scan) = 0;
    // A registration's answer reached its entry (still in the list).
    virtual void WatchRegistered(TplAlarmSearch&) {}
    // The registration failed (the connection, an error reply, or an answer
    // that is no WatchID); the entry is still in the list. errorCode and
    // errorText are the connection's (0 and empty for a bad answer).
    virtual void WatchRegistrationFailed(TplAlarmSearch&, int /*errorCode*/,
                                         const std::string& /*errorText*/) {}
};

struct WatchWorkerSetup {
    std::shared_ptr<TplAlarmSearchList> List;
    std::shared_ptr<HandOverLink> Link;
    WatchOwner* Owner = nullptr;
    int EntryIndex = -1; // -1 scan, else the new entry's position
    std::string MemberKey;
    search::SearchEndpoint Endpoint;
    std::string OsVersionText; // CL06
};

class TplAlarmSearchThread : public QThread {
public:
    explicit TplAlarmSearchThread(const WatchWorkerSetup& setup);

    bool ScanMode() const { return EntryIndex < 0; }

protected:
    void run() override;

private:
    std::weak_ptr<TplAlarmSearchList> List;
    std::weak_ptr<TplAlarmSearch> Entry;
    TplSearchInfo EntryInfo;
    const int EntryIndex;
    const std::string MemberKey;
    std::shared_ptr<HandOverLink> Link;
    WatchOwner* const Owner;
    const search::SearchEndpoint Endpoint;
    const std::string OsVersionText;
    int RowCount = 0;
    std::string ReplyText;
};

// Creates and starts a worker that frees itself; false when it could not be
// created.
bool StartWatchWorker(const WatchWorkerSetup& setup);

} // namespace pelorin::watch
