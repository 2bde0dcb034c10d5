/*
 * Keeps the load state that both panel kinds share. BeginLoad records the requested URL and starts
 * the time-out. Complete or Fail ends the load and fires the matching callback, and Painted
 * reports the first paint after completion, once.
 */
#include "ui/web/WebPanel.h"

#include <QString>
#include <QTimer>

namespace pelorin::ui {

TplWebPanel::TplWebPanel(QObject* owner) : LoadTimer(new QTimer(owner)) {
    LoadTimer->setSingleShot(true);
    QObject::connect(LoadTimer, &QTimer::timeout, owner, [this] {
        if (!Pending)
            return;
        Pending = false; // the stop below ends nothing more
        StopLoad();
        Fail();
    });
}

TplWebPanel::~TplWebPanel() = default;

void TplWebPanel::BeginLoad(const QUrl& url) {
    Requested = url;
    Pending = true;
    // Reset so that a paint of the previous page is not taken for this one.
    AwaitingPaint = false;
    LoadTimer->start(LoadTimeoutMs);
}

void TplWebPanel::Complete() {
    Pending = false;
    LoadTimer->stop();
    AwaitingPaint = true; // the first frame drawn from now on is the page's
    if (OnDocumentComplete)
        OnDocumentComplete(Requested);
}

void TplWebPanel::Fail() {
    Pending = false;
    LoadTimer->stop();
    if (OnNavigateError)
        OnNavigateError(Requested);
}

bool TplWebPanel::BeforeNavigate(const QString& url) {
    // With no handler set, or one that leaves cancel false, navigation goes ahead.
    bool cancel = false;
    if (OnBeforeNavigate2)
        OnBeforeNavigate2(url, cancel);
    return !cancel;
}

void TplWebPanel::Painted() {
    if (!AwaitingPaint)
        return;
    AwaitingPaint = false;
    if (OnDocumentPainted)
        OnDocumentPainted(Requested);
}

} // namespace pelorin::ui
