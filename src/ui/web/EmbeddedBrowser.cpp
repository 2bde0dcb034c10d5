#include "ui/web/EmbeddedBrowser.h"

#include <QEvent>
#include <QTimer>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace pelorin::ui {

namespace {

// Catches clicks on "LINK://" links in a world of its own (the page's
// scripts cannot see it) and reports the link's text as written; the link
// itself goes nowhere.
QString LinkClickScript(const QString& token) {
    return QStringLiteral("document.addEventListener('click', function (event) {"
                          "  var node = event.target;"
                          "  while (node && !(node.tagName && node.tagName.toUpperCase() === 'A'))"
                          "    node = node.parentNode;"
                          "  if (!node) return;"
                          "  var href = node.getAttribute('href') || '';"
                          "  if (href.substr(0, 7).toUpperCase() !== 'LINK://') return;"
                          "  event.preventDefault();"
                          "  console.log('%1' + href);"
                          "}, true);")
        .arg(token);
}

} // namespace

class TplEmbeddedBrowser::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, TplEmbeddedBrowser* view)
        : QWebEnginePage(profile, view), View(view),
          Token(QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char(':')) {
        QWebEngineScript script;
        script.setName(QStringLiteral("pelorin-links"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(true);
        script.setSourceCode(LinkClickScript(Token));
        scripts().insert(script);
        setAudioMuted(true);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame)
            return true;
        return View->BeforeNavigate(url.toString());
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (message.startsWith(Token))
            View->BeforeNavigate(message.mid(Token.size()));
    }

private:
    TplEmbeddedBrowser* View;
    const QString Token;
};

TplEmbeddedBrowser::TplEmbeddedBrowser(QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(parent), LoadTimeoutMs(15000) {
    setPage(new Page(profile, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    LoadTimer = new QTimer(this);
    LoadTimer->setSingleShot(true);
    connect(LoadTimer, &QTimer::timeout, this, [this] {
        if (!Pending)
            return;
        Pending = false; // the stop below ends nothing more
        page()->triggerAction(QWebEnginePage::Stop);
        Fail();
    });
    connect(page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (!Pending)
                    return;
                switch (info.status()) {
                case QWebEngineLoadingInfo::LoadStartedStatus:
                    Started = Started || info.url() == Requested;
                    break;
                case QWebEngineLoadingInfo::LoadSucceededStatus:
                    if (Started)
                        Complete();
                    break;
                case QWebEngineLoadingInfo::LoadFailedStatus:
                case QWebEngineLoadingInfo::LoadStoppedStatus:
                    // Only the requested load's end counts: an older load
                    // replaced by it ends too (a failure after a redirect is
                    // caught by the time-out).
                    if (Started && info.url() == Requested)
                        Fail();
                    break;
                }
            });
}

void TplEmbeddedBrowser::Navigate(const QUrl& url) {
    Requested = url;
    Pending = true;
    Started = false;
    LoadTimer->start(LoadTimeoutMs);
    load(url);
}

bool TplEmbeddedBrowser::BeforeNavigate(const QString& url) {
    bool cancel = false;
    if (OnBeforeNavigate2)
        OnBeforeNavigate2(url, cancel);
    return !cancel;
}

void TplEmbeddedBrowser::Complete() {
    Pending = false;
    LoadTimer->stop();
    // The first frame drawn from now on is the page's.
    if (!PaintSurface && focusProxy()) {
        PaintSurface = focusProxy();
        PaintSurface->installEventFilter(this);
    }
    AwaitingPaint = true;
    if (OnDocumentComplete)
        OnDocumentComplete(Requested);
}

void TplEmbeddedBrowser::PageHtml(const std::function<void(const QString& html)>& done) {
    page()->toHtml(done);
}

void TplEmbeddedBrowser::Fail() {
    Pending = false;
    LoadTimer->stop();
    if (OnNavigateError)
        OnNavigateError(Requested);
}

bool TplEmbeddedBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintSurface && AwaitingPaint &&
        (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)) {
        AwaitingPaint = false;
        emit documentPainted(Requested);
    }
    return QWebEngineView::eventFilter(watched, event);
}

} // namespace pelorin::ui
