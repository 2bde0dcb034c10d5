#pragma once

#include "ui/web/WebPanel.h"

#include <QPointer>
#include <QTextBrowser>

class QNetworkAccessManager;
class QNetworkReply;

namespace pelorin::ui {

// The web panel where Qt WebEngine is not built (Windows): the page fetched
// over HTTP and shown as Qt's rich text. The same pages, the same steps:
// "LINK://" links reach the before-navigate step with the link's text as
// written, other links load inside the panel; an HTTP error status, a
// broken answer or none within the load time-out is a navigate error.
// Pictures of the page are not fetched.
class TplTextBrowserPanel : public QTextBrowser, public TplWebPanel {
    Q_OBJECT
public:
    TplTextBrowserPanel(QNetworkAccessManager* network, QWidget* parent);

    QWidget* Widget() override { return this; }
    void Navigate(const QUrl& url) override;
    QUrl ShownUrl() const override { return Shown; }
    void PageHtml(const std::function<void(const QString& html)>& done) override;

    // Shows html as the current page, as a page's own script would.
    void ShowHtml(const QString& html);

protected:
    void StopLoad() override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadLocal(const QUrl& url, unsigned load);
    void Fetched(QNetworkReply* reply);
    void Show(const QString& html, const QUrl& url);
    void LinkClicked(const QUrl& url);

    QNetworkAccessManager* Network;
    QPointer<QNetworkReply> Reply;
    unsigned LoadNumber = 0; // a local load posted for an older Navigate is dropped
    QString Html;
    QUrl Shown;
    QString ClickedHref; // the text of the link under the last click
};

} // namespace pelorin::ui
