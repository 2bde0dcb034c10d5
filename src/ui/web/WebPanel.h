#pragma once

#include <QUrl>
#include <functional>

class QObject;
class QString;
class QTimer;
class QWidget;

namespace pelorin::ui {

// A web panel of the window as the keyword bar and the banner use it:
// navigate, a before-navigate step that may cancel (also for links of the
// private "LINK://" scheme, reported with the link's text as written in the
// page), a document-complete step with the page's HTML, and a navigate-error
// step for a load that failed, answered with an HTTP error status or brought
// nothing within the load time-out. No context menu, no error pages, no
// sound, no scroll bars.
//
// Every Navigate ends in exactly one of OnDocumentComplete or
// OnNavigateError (a load replaced by a newer Navigate ends in neither).
// The bookkeeping of that rule is here; an engine only starts, stops and
// finishes loads.
class TplWebPanel {
public:
    virtual ~TplWebPanel();
    TplWebPanel(const TplWebPanel&) = delete;
    TplWebPanel& operator=(const TplWebPanel&) = delete;

    // What the window places and shows.
    virtual QWidget* Widget() = 0;
    virtual void Navigate(const QUrl& url) = 0;
    // The page shown now (the requested one once it has loaded).
    virtual QUrl ShownUrl() const = 0;
    // The loaded document's HTML, later; not at all when another page
    // replaces it first.
    virtual void PageHtml(const std::function<void(const QString& html)>& done) = 0;

    // The page last asked for with Navigate, loading or loaded.
    QUrl RequestedUrl() const { return Requested; }
    bool Loading() const { return Pending; }

    int LoadTimeoutMs = 15000;
    std::function<void(const QString& url, bool& cancel)> OnBeforeNavigate2;
    std::function<void(const QUrl& url)> OnDocumentComplete;
    std::function<void(const QUrl& url)> OnNavigateError;
    // The first frame drawn after a document completed.
    std::function<void(const QUrl& url)> OnDocumentPainted;

protected:
    // owner holds the load timer (the engine's widget).
    explicit TplWebPanel(QObject* owner);

    // A new load of url begins (the engine starts it right after).
    void BeginLoad(const QUrl& url);
    // The requested load ended; each reports once per load.
    void Complete();
    void Fail();
    // Asks the owner about a navigation; false when it cancels.
    bool BeforeNavigate(const QString& url);
    // The engine drew a frame.
    void Painted();
    // The load time-out passed: the engine stops its load (and reports
    // nothing itself).
    virtual void StopLoad() = 0;

private:
    QUrl Requested;
    bool Pending = false;
    bool AwaitingPaint = false;
    QTimer* LoadTimer;
};

// Makes a web panel in parent. The panels of one owner share what the
// engine keeps for them (the owner deletes it last).
TplWebPanel* NewWebPanel(QObject* owner, QWidget* parent);

} // namespace pelorin::ui
