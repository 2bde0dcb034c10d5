#pragma once

#include "core/common/OwnerThreadLink.h"
#include "core/web/NoticeCycle.h"
#include "core/web/NoticeFetch.h"
#include "core/web/NoticeFile.h"

#include <QLabel>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTimer;

namespace pelorin::ui {

class TplMainChrome;
class TplNoticeTicker;

// The notices the window thread loaded last (NoticeList) and the ticker's
// reload request; the ticker copies the list under the same lock.
struct TplNoticeBoard {
    std::mutex Lock;
    std::vector<web::TplNoticeInfo> NoticeList;
    std::atomic<bool> ReloadRequest{false};
};

// The ticker's worker: shows one notice after the other in the status
// bar's notice pane, each scrolling in, resting and scrolling out, one step
// per StepDelayMs. Every step runs on the window thread through the
// owner-thread link; the worker ends (and frees itself) once the window's
// ticker is gone.
class TplNotice : public QThread {
public:
    TplNotice(TplNoticeTicker* owner, std::shared_ptr<HandOverLink> link,
              std::shared_ptr<TplNoticeBoard> board, int stepPixels, int stepDelayMs);

    // Copies NoticeList into ShownNotices.
    void TakeNewNotices();

protected:
    void run() override;

private:
    TplNoticeTicker* Owner; // used only inside hand-overs
    std::shared_ptr<HandOverLink> Link;
    std::shared_ptr<TplNoticeBoard> Board;
    const int StepPixels;
    const int StepDelayMs;
    std::vector<web::TplNoticeInfo> ShownNotices;
    std::size_t NoticeIndex = 0;
};

// The notice label: it covers the pane and draws its line of text, on the
// notice's background, at a top that each step changes. Moving the text
// instead of the widget keeps a step to one repaint of the pane's
// rectangle: a moved widget would also leave its old place for the window
// to repaint later, a second composition of the whole window per step.
class TplNoticeLabel : public QLabel {
public:
    explicit TplNoticeLabel(QWidget* parent);
    int TextTop() const { return Top; }
    int LineHeight() const;
    // false when the text already stood there.
    bool SetTextTop(int top);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Top = 0;
};

// The notice ticker of the main window: tmrNotice fetches the index and
// notice files of the web host (off the window thread), the worker TplNotice
// animates them in rfsNotice through the label lblNotice, and a click on
// the pane opens the page of the notice being shown.
class TplNoticeTicker : public QObject {
    Q_OBJECT
public:
    explicit TplNoticeTicker(TplMainChrome& window, int stepDelayMs = web::kNoticeStepDelayMs);
    ~TplNoticeTicker() override;

    // The part installed in window, or null.
    static TplNoticeTicker* Of(const TplMainChrome& window);

    // The session start: the first fetch 10 ms later.
    void Start();
    void tmrNoticeTimer();
    void rfsNoticeClick();
    void lblNoticeClick();

    // Window thread, at the worker's request.
    void ShowCurrentNotice(const web::TplNoticeInfo& notice, int& paneHeight, int& textHeight);
    void StepNoticeLabel(int top);

    TplMainChrome& Window;
    QTimer* tmrNotice;
    TplNoticeLabel* lblNotice;
    std::string CurrentNoticeLink;
    int StepDelayMs; // taken by the ticker when it starts
    const web::TplNoticeFetcher& Fetcher() const { return *NoticeFetcher; }
    bool TickerRunning() const { return Ticker != nullptr; }

signals:
    // A fetch has ended; loaded when it brought a new list of notices.
    void noticesFetched(bool loaded);
    // The ticker began showing a notice.
    void noticeShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FetchDone(const web::NoticeFetchResult& result);

    std::shared_ptr<web::TplNoticeFetcher> NoticeFetcher;
    std::shared_ptr<TplNoticeBoard> Board;
    TplNotice* Ticker = nullptr; // runs until this object goes
    bool Fetching = false;
    OwnerThread Thread; // last: detaches the workers first
};

} // namespace pelorin::ui
