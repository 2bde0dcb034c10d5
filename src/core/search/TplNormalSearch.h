#pragma once

// Search jobs and their workers.
//
// The owner (the main window, or pelorin-cli) lives on a thread with a Qt
// event loop, implements SearchOwner and keeps an OwnerThread. It owns its
// jobs through std::shared_ptr and may release one at any time:
//
//   auto job = std::make_shared<TplNormalSearch>(this, ownerThread.Link(), info, ++lastJobId);
//   StartSearchWorker(job, {serverAddress, clientVersion});
//   // later, on the owner's thread, for every frame of the reply:
//   void WMSearchProgress(int jobId, int progress) override;  // page no., 0, -1, -2, <= -98
//
// The worker keeps only a weak reference to its job. Every step that touches
// the job (decoding a page into Results, the progress message) runs on the
// owner's thread through the blocking hand-over, and looks the job up there
// first: a released job, or a job that started a newer run, ends the worker
// without touching anything. Declare the OwnerThread as the owner's last
// member so that it is destroyed first.

#include "core/common/OwnerThreadLink.h"
#include "core/common/ResultTable.h"
#include "core/common/TplSearchInfo.h"
#include "core/search/DecodeResultRows.h"

#include <QThread>
#include <chrono>
#include <memory>
#include <string>

namespace pelorin::search {

inline constexpr int WM_SEARCH_PROGRESS = 42624; // 0xA680

// Progress values besides page numbers (1 and more).
enum SearchProgress : int {
    PROGRESS_EMPTY_PAGE = 0,
    PROGRESS_END = -1,    // "_PLEND_" or "DENYKEYWORD"
    PROGRESS_FAILED = -2, // any failure not given by its code
    PROGRESS_MAINTENANCE = -98,
    PROGRESS_DAILY_MAINTENANCE = -99,
};

class SearchOwner {
public:
    virtual ~SearchOwner() = default;
    // The WM_SEARCH_PROGRESS handler; runs on the owner's thread while the
    // worker waits.
    virtual void WMSearchProgress(int jobId, int progress) = 0;
};

struct SearchEndpoint {
    std::string ServerAddress;
    std::string ClientVersion;
};

class TplNormalSearch {
public:
    TplNormalSearch(SearchOwner* owner, std::shared_ptr<HandOverLink> link,
                    TplSearchInfo conditions, int jobId);
    virtual ~TplNormalSearch();
    TplNormalSearch(const TplNormalSearch&) = delete;
    TplNormalSearch& operator=(const TplNormalSearch&) = delete;

    const int JobID;
    SearchOwner* const Owner;
    const std::shared_ptr<HandOverLink> Link;
    ResultTable Results; // Results.Marker is the PageCounter
    TplSearchInfo Conditions;
    // Set when a worker starts; back to the epoch once the run's last
    // progress (a negative value) is handed over.
    std::chrono::system_clock::time_point StartTime{};
    int Status = 0;

    int PageCounter() const { return Results.Marker; }
    bool Running() const { return StartTime != std::chrono::system_clock::time_point{}; }

    // The rows the latest page added: [LastPage.firstRow, + LastPage.added).
    DecodeResult LastPage;
    // Pages of the current run that did not decode completely, and the last
    // reason; their rows before the bad row were kept.
    int BadPages = 0;
    std::string LastDecodeError;

    // Number of the current run; a worker of an older run touches nothing.
    int RunID = 0;
};

// Starts the worker of a new run. The caller empties Results first when a
// job is reused. Returns false only when the worker could not be created.
bool StartSearchWorker(const std::shared_ptr<TplNormalSearch>& job, const SearchEndpoint& endpoint);

// Rows of the job's table (the filter is never part of the table).
inline std::size_t CountResults(const TplNormalSearch& job) {
    return job.Results.Count();
}

// What the window shows when a run ends on the visible tab. message is
// empty when no message box is shown; stateText is empty when the state
// text is left as it is. Texts are code page 949.
struct SearchEnd {
    int status = 0;
    std::string stateText;
    std::string message;
};
SearchEnd DescribeSearchEnd(int progress, std::size_t count);

// The worker: one per run, frees itself when it ends.
class TplNormalSearchThread : public QThread {
public:
    TplNormalSearchThread(std::weak_ptr<TplNormalSearch> job, std::shared_ptr<HandOverLink> link,
                          int jobId, int runId, TplSearchInfo conditions, SearchEndpoint endpoint);

protected:
    void run() override { RunSearch(); }

private:
    void RunSearch();
    // One hand-over: PageCounter := pages, decode the page if any, then send
    // the progress. False when the job or the owner is gone.
    bool ReportProgress(int progress, int pages, const std::string* page);

    std::weak_ptr<TplNormalSearch> Job;
    std::shared_ptr<HandOverLink> Link;
    const int JobId;
    const int RunId;
    const TplSearchInfo Conditions;
    const SearchEndpoint Endpoint;
};

} // namespace pelorin::search
