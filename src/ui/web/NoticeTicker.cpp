/*
 * Fetches the notice list from the web host and scrolls its notices through the status bar's
 * notice pane. A single-shot timer starts each fetch on a detached std::thread, and its result
 * returns to the window thread through the owner-thread link into FetchDone. FetchDone stores the
 * list on the shared board and either starts the TplNotice worker or, once that runs, raises the
 * board's reload request. It then re-arms the timer with the interval the result names. The worker
 * cycles through its own copy of the list, asking the window thread to show each notice and move
 * its line step by step. A click on the pane or label opens the shown notice's link.
 */
#include "ui/web/NoticeTicker.h"

#include "core/net/TplSocket.h"
#include "core/web/NoticeCycle.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"
#include "ui/web/Browser.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <thread>

namespace pelorin::ui {

namespace {

// 0x00BBGGRR as a colour.
QColor FromColorRef(unsigned value) {
    // For example 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

constexpr int kFirstFetchMs = 10;

} // namespace

// --- TplNoticeLabel

TplNoticeLabel::TplNoticeLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
}

int TplNoticeLabel::LineHeight() const {
    return fontMetrics().height();
}

bool TplNoticeLabel::SetTextTop(int top) {
    // An unchanged top returns false, which lets StepNoticeLabel skip the repaint.
    if (top == Top)
        return false;
    Top = top;
    return true;
}

void TplNoticeLabel::paintEvent(QPaintEvent*) {
    // One line high, the rest of the pane shows through.
    const QRect line(0, Top, width(), LineHeight());
    QPainter painter(this);
    painter.fillRect(line, FromColorRef(web::kNoticeBackground));
    painter.setPen(FromColorRef(web::kNoticeTextColor));
    painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- TplNotice

TplNotice::TplNotice(TplNoticeTicker* owner, std::shared_ptr<HandOverLink> link,
                     std::shared_ptr<TplNoticeBoard> board, int stepPixels, int stepDelayMs)
    : Owner(owner), Link(std::move(link)), Board(std::move(board)), StepPixels(stepPixels),
      StepDelayMs(stepDelayMs) {
    Board->ReloadRequest = false;
    NoticeIndex = 0;
    TakeNewNotices();
}

// The window thread replaces NoticeList under this same lock in FetchDone, so the copy is never
// taken half-written.
void TplNotice::TakeNewNotices() {
    std::lock_guard lock(Board->Lock);
    ShownNotices = Board->NoticeList;
}

void TplNotice::run() {
    for (;;) {
        // A reload may bring a shorter list; an index past its end wraps to the first notice.
        if (NoticeIndex >= ShownNotices.size())
            NoticeIndex = 0;
        const web::TplNoticeInfo notice =
            ShownNotices.empty() ? web::TplNoticeInfo{} : ShownNotices[NoticeIndex];
        int paneHeight = 0, textHeight = 0;
        // A false Run means the window side takes no more hand-overs: the worker returns, its
        // thread finishes and deleteLater frees it.
        if (!Link->Run([&] { Owner->ShowCurrentNotice(notice, paneHeight, textHeight); }))
            return;
        web::TplNoticeCycle cycle(paneHeight, textHeight, StepPixels);
        int top = 0;
        while (cycle.Next(top)) {
            if (!Link->Run([&] { Owner->StepNoticeLabel(top); }))
                return;
            QThread::msleep(static_cast<unsigned long>(StepDelayMs));
        }
        // exchange reads and clears the request in one step, so a reload raised while it is
        // checked is not lost.
        if (Board->ReloadRequest.exchange(false)) {
            TakeNewNotices();
            NoticeIndex = 0;
        } else {
            ++NoticeIndex;
        }
    }
}

// --- TplNoticeTicker

TplNoticeTicker::TplNoticeTicker(TplMainChrome& window, int stepDelayMs)
    : QObject(&window), Window(window), StepDelayMs(stepDelayMs),
      NoticeFetcher(std::make_shared<web::TplNoticeFetcher>()),
      Board(std::make_shared<TplNoticeBoard>()) {
    tmrNotice = new QTimer(this);
    // Each fetch's end restarts the timer with the next interval, so the timer fires once per
    // fetch.
    tmrNotice->setSingleShot(true);
    connect(tmrNotice, &QTimer::timeout, this, &TplNoticeTicker::tmrNoticeTimer);

    lblNotice = new TplNoticeLabel(window.rfsNotice);
    lblNotice->hide();
    window.rfsNotice->installEventFilter(this);
    // Both the pane and the label on top of it are watched for clicks.
    lblNotice->installEventFilter(this);
}

TplNoticeTicker::~TplNoticeTicker() = default;

TplNoticeTicker* TplNoticeTicker::Of(const TplMainChrome& window) {
    return window.findChild<TplNoticeTicker*>(QString(), Qt::FindDirectChildrenOnly);
}

void TplNoticeTicker::Start() {
    tmrNotice->start(kFirstFetchMs);
}

void TplNoticeTicker::tmrNoticeTimer() {
    // Stopped as well when this is called directly while a timeout is still pending.
    tmrNotice->stop();
    if (Fetching)
        return;
    Fetching = true;
    // The fetch waits up to the HTTP time-outs: it runs on a worker of its
    // own, so the window never stalls, and hands its result back.
    const std::string base = WebHostAddress().toStdString();
    const std::string prefix = Session().ClientVersion;
    // The fetcher is held by shared_ptr and base and prefix are copied, so the detached thread
    // needs nothing of this frame; this is used only inside link->Run, on the window thread.
    std::thread([fetcher = NoticeFetcher, link = Thread.Link(), base, prefix, this] {
        const web::NoticeGet get = [&](const std::string& path, std::string& body) {
            net::TplSocket socket(prefix);
            return socket.HttpGet(base + path, body, web::kNoticeConnectTimeoutMs,
                                  web::kNoticeReadTimeoutMs);
        };
        const web::NoticeFetchResult result = fetcher->Fetch(get);
        link->Run([&] { FetchDone(result); });
    }).detach();
}

void TplNoticeTicker::FetchDone(const web::NoticeFetchResult& result) {
    // Cleared before the result is checked, so a failed fetch does not block the next one.
    Fetching = false;
    if (result.Loaded) {
        {
            std::lock_guard lock(Board->Lock);
            Board->NoticeList = result.Notices;
        }
        if (Ticker) {
            // The running worker takes the new list once its current notice has gone through.
            Board->ReloadRequest = true;
        } else {
            Ticker = new TplNotice(this, Thread.Link(), Board, web::kNoticeStepPixels, StepDelayMs);
            connect(Ticker, &QThread::finished, Ticker, &QObject::deleteLater);
            Ticker->start(QThread::TimeCriticalPriority);
        }
    }
    // Re-armed whether or not the fetch loaded a list.
    tmrNotice->start(result.NextIntervalMs);
    emit noticesFetched(result.Loaded);
}

void TplNoticeTicker::ShowCurrentNotice(const web::TplNoticeInfo& notice, int& paneHeight,
                                        int& textHeight) {
    QLabel* pane = Window.rfsNotice;
    CurrentNoticeLink = notice.Link;
    paneHeight = pane->height();
    textHeight = notice.Text.empty() ? 0 : lblNotice->LineHeight();
    // The label shows the text as written: plain text, no mnemonics, so an
    // "&" needs no doubling. It covers the pane inside its right border.
    lblNotice->SetTextTop(paneHeight + 1);
    lblNotice->setText(FromCp949(notice.Text));
    // One pixel narrower than the pane, never negative for a pane narrower than that.
    lblNotice->setGeometry(0, 0, std::max(0, pane->width() - 1), paneHeight);
    lblNotice->show();
    emit noticeShown(lblNotice->text());
}

void TplNoticeTicker::StepNoticeLabel(int top) {
    // Every repaint has the whole window composed again (the web panels draw
    // through the GPU path): only a step that shows something new repaints,
    // at once and only the pane's rectangle. A resting notice, and an empty
    // one, show nothing new.
    if (!lblNotice->SetTextTop(top) || lblNotice->text().isEmpty())
        return;
    // repaint draws at once, where update would wait for the event loop.
    lblNotice->repaint();
}

void TplNoticeTicker::rfsNoticeClick() {
    // A notice without a link opens nothing.
    if (CurrentNoticeLink.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenURL(FromCp949(CurrentNoticeLink));
    QApplication::restoreOverrideCursor();
}

void TplNoticeTicker::lblNoticeClick() {
    rfsNoticeClick();
}

bool TplNoticeTicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblNotice) {
            lblNoticeClick();
            // Eaten here, so a click on the label does not also count as a click on the pane.
            return true; // not again for the pane below it
        }
        if (watched == Window.rfsNotice)
            rfsNoticeClick();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pelorin::ui
