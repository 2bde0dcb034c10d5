/*
 * Builds the strip of two web panels inside the window's rpnBanner: the keyword bar across the top
 * rows and, in the white child rpnWB below it, the banner. The constructor only sets up widgets,
 * timers and the resize filter; StartEngine later makes both panels once, wires their handlers and
 * fires both timers after 1 ms. Each timer navigates its panel, and the load handlers start that
 * timer again, with the reload delay after a success or RetryMs after a failure, so each panel has
 * one load pending at a time. A keyword link in the bar is cancelled and passed to Search, and the
 * bar's HTML goes through the version check, which can send the banner to the client page.
 */
#include "ui/web/WebPanels.h"

#include "core/web/WebPanelRules.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"
#include "ui/shell/WindowParts.h"
#include "ui/web/WebPanel.h"

#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace pelorin::ui {

namespace {

// The bar takes rows 0 to 17 of rpnBanner and rpnWB takes the rest, so a strip 120 pixels high
// leaves the banner 102 rows.
constexpr int kKeywordBarHeight = 18; // the banner panel starts below it
// Both first loads go through the timers rather than being called directly from StartEngine.
constexpr int kFirstLoadMs = 1;

// Turns a Latin-1 path into an absolute URL on the web host.
QUrl HostPage(const char* path) {
    return QUrl(WebHostUrl(QString::fromLatin1(path)));
}

} // namespace

// A function-local static, so every TplWebPanels shares one check; it is empty until the update
// side assigns into the returned reference.
std::function<bool(const std::string& pageText)>& PublishedVersionCheck() {
    static std::function<bool(const std::string&)> check;
    return check;
}

TplWebPanels::TplWebPanels(TplMainChrome& window, KeywordSearch* search)
    : QObject(&window), Window(window), Search(search), RetryMs(web::kLoadRetryMs),
      LoadTimeoutMs(web::kPageLoadTimeoutMs) {
    // rpnBanner and rpnWB are painted white so the strip shows white before any page has drawn.
    QPalette white = window.rpnBanner->palette();
    white.setColor(QPalette::Window, Qt::white);
    window.rpnBanner->setPalette(white);
    window.rpnBanner->setAutoFillBackground(true);
    rpnWB = new QWidget(window.rpnBanner);
    rpnWB->setPalette(white);
    rpnWB->setAutoFillBackground(true);
    // Both timers are single-shot and owned by this object; only the load handlers and the version
    // check start them again.
    tmrRecentKeyword = new QTimer(this);
    tmrRecentKeyword->setSingleShot(true);
    tmrBanner = new QTimer(this);
    tmrBanner->setSingleShot(true);
    connect(tmrRecentKeyword, &QTimer::timeout, this, &TplWebPanels::tmrRecentKeywordTimer);
    connect(tmrBanner, &QTimer::timeout, this, &TplWebPanels::tmrBannerTimer);
    // Resizes of rpnBanner reach eventFilter, which calls PlaceControls; here the panels are still
    // null, so only rpnWB is sized.
    window.rpnBanner->installEventFilter(this);
    PlaceControls();
}

TplWebPanels::~TplWebPanels() = default;

TplWebPanels* TplWebPanels::Of(const TplMainChrome& window) {
    // Only direct children are searched, which is where the constructor parents this object.
    return window.findChild<TplWebPanels*>(QString(), Qt::FindDirectChildrenOnly);
}

void TplWebPanels::StartEngine() {
    // EngineStarted tests ebdWB, so a second call does nothing and the engine is made once.
    if (EngineStarted())
        return;
    ebdRecentKeyword = NewWebPanel(this, Window.rpnBanner);
    ebdWB = NewWebPanel(this, rpnWB);
    // The time-out is copied once here; a later change to LoadTimeoutMs does not reach the panels.
    for (TplWebPanel* panel : {ebdRecentKeyword, ebdWB})
        panel->LoadTimeoutMs = LoadTimeoutMs;
    // Only the keyword bar gets a before-navigate step; links in the banner load inside the
    // banner.
    ebdRecentKeyword->OnBeforeNavigate2 = [this](const QString& url, bool& cancel) {
        ebdRecentKeywordBeforeNavigate2(url, cancel);
    };
    ebdRecentKeyword->OnDocumentComplete = [this](const QUrl& url) {
        ebdRecentKeywordDocumentComplete(url);
    };
    ebdRecentKeyword->OnNavigateError = [this](const QUrl& url) {
        ebdRecentKeywordNavigateError(url);
    };
    ebdWB->OnDocumentComplete = [this](const QUrl& url) { ebdWBDocumentComplete(url); };
    ebdWB->OnNavigateError = [this](const QUrl& url) { ebdWBNavigateError(url); };
    ebdWB->OnDocumentPainted = [this](const QUrl& url) { emit bannerPainted(url); };
    PlaceControls();
    ebdRecentKeyword->Widget()->show();
    // rpnWB is kept above the bar's widget, which was created directly in rpnBanner.
    rpnWB->raise();
    ebdWB->Widget()->show();
    tmrRecentKeyword->start(kFirstLoadMs);
    tmrBanner->start(kFirstLoadMs);
}

void TplWebPanels::PlaceControls() {
    const QWidget* panel = Window.rpnBanner;
    // rpnBanner at 600 by 120 puts rpnWB at (0, 18) with size 600 by 102, and the banner fills it.
    rpnWB->setGeometry(0, kKeywordBarHeight, panel->width(), panel->height() - kKeywordBarHeight);
    if (ebdRecentKeyword)
        ebdRecentKeyword->Widget()->setGeometry(0, 0, panel->width(), kKeywordBarHeight);
    if (ebdWB)
        ebdWB->Widget()->setGeometry(0, 0, rpnWB->width(), rpnWB->height());
}

bool TplWebPanels::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Window.rpnBanner && event->type() == QEvent::Resize)
        PlaceControls();
    // Events are only observed here, never consumed.
    return QObject::eventFilter(watched, event);
}

// --- Timers: each navigates and waits for the load handlers to start it
// again, so that one load is pending at a time.

void TplWebPanels::tmrRecentKeywordTimer() {
    // Stopping first means a direct call leaves no earlier start waiting, so only the handlers
    // schedule the next load.
    tmrRecentKeyword->stop();
    if (ebdRecentKeyword)
        ebdRecentKeyword->Navigate(HostPage(web::kRecentKeywordPath));
}

void TplWebPanels::tmrBannerTimer() {
    tmrBanner->stop();
    if (ebdWB)
        ebdWB->Navigate(HostPage(web::kBannerPath));
}

// --- The keyword bar.

void TplWebPanels::ebdRecentKeywordBeforeNavigate2(const QString& url, bool& cancel) {
    // If anything throws before cancel is set, the navigation goes on; if the search throws, the
    // link stays cancelled.
    try {
        // The link's text is converted to code page 949 before it is parsed.
        const auto keyword = web::KeywordFromLink(ToCp949(url));
        if (!keyword)
            return; // any other page loads inside the bar
        cancel = true;
        if (Search)
            Search->SearchKeyword(FromCp949(*keyword));
    } catch (...) {
        // A failed keyword search leaves the bar as it is.
    }
}

void TplWebPanels::ebdRecentKeywordDocumentComplete(const QUrl& url) {
    if (url.scheme() == QStringLiteral("about"))
        return; // the blank page after an error: its 30-second retry stands
    // The reload is started before asking for the HTML, since PageHtml never answers when another
    // page replaces this one.
    tmrRecentKeyword->start(web::kRecentKeywordReloadMs);
    ebdRecentKeyword->PageHtml([this](const QString& html) { CheckPublishedVersion(html); });
    emit keywordBarLoaded(url);
}

void TplWebPanels::CheckPublishedVersion(const QString& html) {
    const auto& check =
        IsPublishedVersionCurrent ? IsPublishedVersionCurrent : PublishedVersionCheck();
    // True from the check means current; an empty check counts every page as current.
    if (!check || check(ToCp949(html)))
        return;
    const QUrl clientPage = HostPage(web::kClientPagePath);
    // The bar reloads every minute; without this test each reload would restart a client-page load
    // already requested.
    if (ebdWB->RequestedUrl() != clientPage) {
        // A waiting banner reload would otherwise replace the client page before it loads; its
        // completion starts the timer again.
        tmrBanner->stop();
        ebdWB->Navigate(clientPage);
    }
}

void TplWebPanels::ebdRecentKeywordNavigateError(const QUrl& url) {
    // A failure of the blank page itself is ignored, so it cannot loop into another blank page.
    if (url.scheme() == QStringLiteral("about"))
        return;
    // The blank page clears the failed content; its completion is skipped by
    // ebdRecentKeywordDocumentComplete, so the retry below stands.
    ebdRecentKeyword->Navigate(QUrl(QStringLiteral("about:blank")));
    tmrRecentKeyword->start(RetryMs);
    // The same signal as a successful load, so observers learn the bar's load has ended either
    // way.
    emit keywordBarLoaded(url);
}

// --- The banner.

void TplWebPanels::ebdWBDocumentComplete(const QUrl& url) {
    // The local notice keeps the retry of the failure that put it there.
    if (!IsOfflineBanner(url))
        tmrBanner->start(web::kBannerReloadMs);
    emit bannerLoaded(url);
}

void TplWebPanels::ebdWBNavigateError(const QUrl& url) {
    if (IsOfflineBanner(url))
        return; // the local notice itself: the banner stays, the retry runs
    // The notice's own completion does not restart the timer, so the RetryMs start below decides
    // when the banner is tried again.
    ShowOfflineBanner();
    tmrBanner->start(RetryMs);
    emit bannerFailed(url);
}

QString TplWebPanels::OfflineBannerPath() const {
    // No separator is added between ExeFolder and the file name.
    return Startup().ExeFolder + QString::fromLatin1(web::kOfflineBannerFile);
}

bool TplWebPanels::IsOfflineBanner(const QUrl& url) const {
    // Any local file or data URL counts as the notice, not just the notice file.
    return url.isLocalFile() || url.scheme() == QStringLiteral("data");
}

void TplWebPanels::ShowOfflineBanner() {
    // Null until the engine starts.
    if (!ebdWB)
        return;
    const std::string page = web::OfflineBannerPage();
    QFile file(OfflineBannerPath());
    // Counts as written only when the open succeeds and every byte is written; a short write falls
    // back to the data URL below.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(page.data(), static_cast<qint64>(page.size())) ==
                             static_cast<qint64>(page.size());
    // The file is closed before the engine is sent to read it.
    file.close();
    if (written) {
        ebdWB->Navigate(QUrl::fromLocalFile(OfflineBannerPath()));
        return;
    }
    // A program folder without write access: the same notice, from memory.
    ebdWB->Navigate(QUrl(QStringLiteral("data:text/html;charset=euc-kr;base64,") +
                         QString::fromLatin1(QByteArray::fromStdString(page).toBase64())));
}

} // namespace pelorin::ui
