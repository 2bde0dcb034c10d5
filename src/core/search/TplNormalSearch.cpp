/*
 * Runs one worker thread per search run and carries every reply frame back to the job on the
 * owner's thread. StartSearchWorker advances the job's RunID and gives the new worker a weak
 * reference, that run number and copies of the conditions. The worker connects, sends the "SN00"
 * request and reads frames, handing each one to ReportProgress. ReportProgress runs its body
 * through Link->Run on the owner's side, where the job is locked and its RunID compared first.
 * DescribeSearchEnd turns the run's final progress value into the status and texts the window
 * shows.
 */
#include "core/search/TplNormalSearch.h"

#include "core/common/Cp949.h"
#include "core/net/TplSocket.h"
#include "core/search/SearchConditions.h"

namespace pelorin::search {

TplNormalSearch::TplNormalSearch(SearchOwner* owner, std::shared_ptr<HandOverLink> link,
                                 TplSearchInfo conditions, int jobId)
    : JobID(jobId), Owner(owner), Link(std::move(link)), Conditions(std::move(conditions)) {
}

TplNormalSearch::~TplNormalSearch() = default;

bool StartSearchWorker(const std::shared_ptr<TplNormalSearch>& job,
                       const SearchEndpoint& endpoint) {
    // The new run counts its pages from 0.
    job->Results.Marker = 0;
    // Advancing RunID before the worker exists makes every hand-over of an older worker see a
    // different RunId and return without touching the job.
    ++job->RunID;
    TplNormalSearchThread* worker = nullptr;
    try {
        worker = new TplNormalSearchThread(job, job->Link, job->JobID, job->RunID, job->Conditions,
                                           endpoint);
    } catch (...) {
        // RunID has already advanced here, so a worker of the previous run is cut off even though
        // no new worker runs.
        return false;
    }
    // The worker deletes itself once its thread finishes; nothing else keeps the pointer.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    job->StartTime = std::chrono::system_clock::now();
    return true;
}

// Status values follow the progress codes (0, -2, -98, -99). Any other progress, such as a page
// number or 0, gives a default SearchEnd whose empty texts mean nothing is shown. For PROGRESS_END
// with count 12345, stateText is FormatThousands(12345) followed by the count text.
SearchEnd DescribeSearchEnd(int progress, std::size_t count) {
    SearchEnd e;
    switch (progress) {
    case PROGRESS_END:
        e.status = 0;
        e.stateText = FormatThousands(static_cast<std::int64_t>(count)) + K("건이 검색되었습니다.");
        break;
    case PROGRESS_FAILED:
        e.status = -2;
        e.stateText = K("검색중단 (재검색해 주세요.)");
        break;
    case PROGRESS_MAINTENANCE:
        e.status = -98;
        e.stateText = K("시스템을 점검중입니다.");
        e.message = K("펠로리 시스템을 점검중입니다.\r\r잠시 후 다시 이용해 주시기 바랍니다.\r\r"
                      "불편을 끼쳐드려 죄송합니다.");
        break;
    case PROGRESS_DAILY_MAINTENANCE:
        e.status = -99;
        e.stateText = K("시스템 점검시간입니다.");
        e.message = K("매일 새벽 5시부터 6시까지는\r\r펠로리 시스템 점검시간입니다.\r\r"
                      "불편을 끼쳐드려 죄송합니다.");
        break;
    default:
        break;
    }
    return e;
}

TplNormalSearchThread::TplNormalSearchThread(std::weak_ptr<TplNormalSearch> job,
                                             std::shared_ptr<HandOverLink> link, int jobId,
                                             int runId, TplSearchInfo conditions,
                                             SearchEndpoint endpoint)
    : Job(std::move(job)), Link(std::move(link)), JobId(jobId), RunId(runId),
      Conditions(std::move(conditions)), Endpoint(std::move(endpoint)) {
}

bool TplNormalSearchThread::ReportProgress(int progress, int pages, const std::string* page) {
    bool jobAlive = false;
    // Run waits until the lambda has run on the owner's thread; jobAlive is set only there, after
    // the lock and run check succeed.
    const bool ran = Link->Run([&] {
        // Owner's thread: the job is only ever released here.
        const std::shared_ptr<TplNormalSearch> job = Job.lock();
        if (!job || job->RunID != RunId)
            return;
        jobAlive = true;
        // Marker takes the frame count even for an empty frame or the final one.
        job->Results.Marker = pages;
        job->LastPage = DecodeResult{};
        // Without a page, LastPage stays an empty range that starts at the current row count.
        job->LastPage.firstRow = static_cast<ResultTable::Row>(job->Results.Count());
        if (page) {
            job->LastPage = DecodeResultRows(job->Results, *page);
            const DecodeResult& r = job->LastPage;
            if (!r.ok) {
                ++job->BadPages;
                // For example, page 3 failing at badRow 4 gives "page 3, row 5: " followed by the
                // decoder's error.
                job->LastDecodeError = "page " + std::to_string(pages) + ", row " +
                                       std::to_string(r.badRow + 1) + ": " + r.error;
            }
        }
        // A page number is sent as PageCounter(), which was just set to pages, so both are equal.
        // 0 and negative codes pass through unchanged.
        const int lParam = progress > 0 ? job->PageCounter() : progress;
        if (lParam < 0)
            job->StartTime = {}; // the run is over
        if (job->Owner)
            job->Owner->WMSearchProgress(JobId, lParam);
    });
    return ran && jobAlive;
}

// A failed connect or send reports with pages still 0.
void TplNormalSearchThread::RunSearch() {
    net::TplSocket socket(Endpoint.ClientVersion);
    // Reply bodies that stand for "end", "empty page" and a refused keyword, not for page data.
    static const std::string kEnd = "_PLEND_", kNone = "_PLNONE_", kDeny = "DENYKEYWORD";
    bool failed = false;
    int pages = 0;
    if (!socket.Connect(Endpoint.ServerAddress, net::kConnectTimeoutMs, net::kReadTimeoutMs) ||
        !socket.SendRequest("SN00" + FormatSearchInfo(Conditions), true)) {
        failed = true;
    } else {
        std::string body, code;
        for (;;) {
            if (!socket.ReceiveReply(body, code, true)) {
                failed = true;
                break;
            }
            // Every frame counts, the closing and empty ones too. Three data pages followed by
            // "_PLEND_" end with pages 4, so Marker is 4.
            ++pages;
            if (body == kDeny || body == kEnd) {
                ReportProgress(PROGRESS_END, pages, nullptr);
                return;
            }
            const bool empty = body == kNone;
            // An empty page reports progress 0 with no body to decode.
            if (!ReportProgress(empty ? PROGRESS_EMPTY_PAGE : pages, pages,
                                empty ? nullptr : &body))
                return; // the job was closed: nobody waits for the rest
        }
    }
    if (failed) {
        // A failure without a code (the peer closed the connection) still
        // ends the run, so that the tab does not stay "running" for ever.
        const int code = socket.ErrorCode;
        // Codes of -98 or below pass through unchanged; 0 and any code above -98 become
        // PROGRESS_FAILED. For example, -99 stays -99 and -5 becomes -2.
        ReportProgress(code != 0 && code <= PROGRESS_MAINTENANCE ? code : PROGRESS_FAILED, pages,
                       nullptr);
    }
}

} // namespace pelorin::search
