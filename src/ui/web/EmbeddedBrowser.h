#pragma once

#include "ui/web/WebPanel.h"

#include <QWebEngineView>

class QWebEngineProfile;

namespace pelorin::ui {

// The web panel on Qt WebEngine. A click on a "LINK://" link, which the
// engine cannot follow itself, reaches the before-navigate step with the
// link's text as written in the page. The page's HTML comes asynchronously.
class TplEmbeddedBrowser : public QWebEngineView, public TplWebPanel {
    Q_OBJECT
public:
    TplEmbeddedBrowser(QWebEngineProfile* profile, QWidget* parent);

    QWidget* Widget() override { return this; }
    void Navigate(const QUrl& url) override;
    QUrl ShownUrl() const override { return url(); }
    void PageHtml(const std::function<void(const QString& html)>& done) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void StopLoad() override;

private:
    class Page;
    void Completed();

    bool Started = false; // the requested load has begun (not the blank page before it)
    QObject* PaintSurface = nullptr;
};

} // namespace pelorin::ui
