#pragma once

#include <QUrl>
#include <QWebEngineView>
#include <functional>

class QTimer;
class QWebEngineProfile;

namespace pelorin::ui {

// An embedded web browser as the window's panels use it: navigate, a
// before-navigate step that may cancel (also for links of the private
// "LINK://" scheme, which the engine cannot follow itself: a click on such
// a link reaches it with the link's text as written in the page), a
// document-complete step with the page's HTML, and a navigate-error step for
// a load that failed, answered with an HTTP error status or brought nothing
// within the load time-out. No context menu, no error pages, no sound, no
// scroll bars. The page's HTML comes asynchronously (PageHtml).
//
// Every Navigate ends in exactly one of OnDocumentComplete or
// OnNavigateError (a load replaced by a newer Navigate ends in neither).
class TplEmbeddedBrowser : public QWebEngineView {
    Q_OBJECT
public:
    TplEmbeddedBrowser(QWebEngineProfile* profile, QWidget* parent);

    void Navigate(const QUrl& url);
    // The page last asked for with Navigate, loading or loaded.
    QUrl RequestedUrl() const { return Requested; }
    bool Loading() const { return Pending; }

    int LoadTimeoutMs;
    std::function<void(const QString& url, bool& cancel)> OnBeforeNavigate2;
    std::function<void(const QUrl& url)> OnDocumentComplete;
    // The loaded document's HTML, later; not at all when another page
    // replaces it first.
    void PageHtml(const std::function<void(const QString& html)>& done);
    std::function<void(const QUrl& url)> OnNavigateError;

signals:
    // The first frame drawn after a document completed.
    void documentPainted(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Page;
    void Complete();
    void Fail();
    bool BeforeNavigate(const QString& url);

    QUrl Requested;
    bool Pending = false;
    bool Started = false; // the requested load has begun (not the blank page before it)
    bool AwaitingPaint = false;
    QObject* PaintSurface = nullptr;
    QTimer* LoadTimer;
};

} // namespace pelorin::ui
