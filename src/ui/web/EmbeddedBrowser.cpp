#include "ui/web/EmbeddedBrowser.h"

#include <QEvent>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <unistd.h>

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

// Chromium refuses to run as root with its sandbox; the panels show only
// the service's own pages.
void AllowEngineAsRoot() {
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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
    : QWebEngineView(parent), TplWebPanel(this) {
    setPage(new Page(profile, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (!Loading())
                    return;
                switch (info.status()) {
                case QWebEngineLoadingInfo::LoadStartedStatus:
                    Started = Started || info.url() == RequestedUrl();
                    break;
                case QWebEngineLoadingInfo::LoadSucceededStatus:
                    if (Started)
                        Completed();
                    break;
                case QWebEngineLoadingInfo::LoadFailedStatus:
                case QWebEngineLoadingInfo::LoadStoppedStatus:
                    // Only the requested load's end counts: an older load
                    // replaced by it ends too (a failure after a redirect is
                    // caught by the time-out).
                    if (Started && info.url() == RequestedUrl())
                        Fail();
                    break;
                }
            });
}

void TplEmbeddedBrowser::Navigate(const QUrl& url) {
    Started = false;
    BeginLoad(url);
    load(url);
}

void TplEmbeddedBrowser::StopLoad() {
    page()->triggerAction(QWebEnginePage::Stop);
}

void TplEmbeddedBrowser::Completed() {
    // The page is drawn on the engine's own surface, the view's focus proxy.
    if (!PaintSurface && focusProxy()) {
        PaintSurface = focusProxy();
        PaintSurface->installEventFilter(this);
    }
    Complete();
}

void TplEmbeddedBrowser::PageHtml(const std::function<void(const QString& html)>& done) {
    page()->toHtml(done);
}

bool TplEmbeddedBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintSurface &&
        (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest))
        Painted();
    return QWebEngineView::eventFilter(watched, event);
}

TplWebPanel* NewWebPanel(QObject* owner, QWidget* parent) {
    // A profile of the owner's own, kept in memory: nothing on disk, nothing
    // shared with another running copy.
    auto* profile = owner->findChild<QWebEngineProfile*>(QString(), Qt::FindDirectChildrenOnly);
    if (!profile) {
        AllowEngineAsRoot();
        profile = new QWebEngineProfile(owner);
        QWebEngineSettings* settings = profile->settings();
        settings->setDefaultTextEncoding(QStringLiteral("EUC-KR"));
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    }
    return new TplEmbeddedBrowser(profile, parent);
}

} // namespace pelorin::ui
