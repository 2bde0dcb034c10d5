/*
 * Shows web pages in a QTextBrowser. Navigate starts the base panel's load and its time-out, then
 * fetches http and https pages through the network access manager or posts a local load (about:,
 * data: or a file) to the event loop. Either path ends in Show, which sets the page and calls
 * Complete, or in Fail. The current reply pointer and a load number let a newer Navigate drop the
 * results of older ones. A link click passes the anchor's href as written to the before-navigate
 * step and, unless that cancels it, loads the link resolved against the shown page.
 */
#include "ui/web/TextBrowserPanel.h"

#include "ui/shell/QtText.h"

#include <QFile>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QTimer>
#include <optional>

namespace pelorin::ui {

namespace {

// Status codes from 400 up count as a failed load.
constexpr int kHttpErrorFirst = 400;

// The page's text in its charset: UTF-8 when the answer says so, else code
// page 949 (the web host's pages, the offline notice).
QString PageText(const QByteArray& bytes, const QString& contentType) {
    // A substring test, so "text/html; charset=UTF-8" is UTF-8, while a data header
    // "text/html;charset=euc-kr" falls to code page 949.
    if (contentType.contains(QStringLiteral("utf-8"), Qt::CaseInsensitive))
        return QString::fromUtf8(bytes);
    return FromCp949(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A data: URL's content ("data:text/html;charset=euc-kr;base64,...").
std::optional<QString> DataUrlText(const QUrl& url) {
    // Fully encoded, the body keeps its percent escapes, and they are decoded in one step below.
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype comma = path.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString header = path.left(comma);
    const QByteArray body = path.mid(comma + 1).toLatin1();
    const QByteArray bytes = header.endsWith(QStringLiteral(";base64"), Qt::CaseInsensitive)
                                 ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(body))
                                 : QByteArray::fromPercentEncoding(body);
    return PageText(bytes, header);
}

// A local page: the blank page, a file, or a data: URL.
std::optional<QString> LocalPage(const QUrl& url) {
    // An about: page is shown as empty text.
    if (url.scheme() == QStringLiteral("about"))
        return QString();
    if (url.scheme() == QStringLiteral("data"))
        return DataUrlText(url);
    QFile file(url.toLocalFile());
    // A URL that is no local file, or a file that will not open, fails the load.
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PageText(file.readAll(), QString());
}

} // namespace

TplTextBrowserPanel::TplTextBrowserPanel(QNetworkAccessManager* network, QWidget* parent)
    : QTextBrowser(parent), TplWebPanel(this), Network(network) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    viewport()->installEventFilter(this);
    connect(this, &QTextBrowser::anchorClicked, this, &TplTextBrowserPanel::LinkClicked);
}

void TplTextBrowserPanel::Navigate(const QUrl& url) {
    // Any older reply is aborted first, so only this load's answer can reach Fetched.
    StopLoad();
    BeginLoad(url);
    // Taken for the local path and for PageHtml; a posted LoadLocal with an older number does
    // nothing.
    const unsigned load = ++LoadNumber;
    if (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")) {
        // Pages come once a minute at most: no connection is kept open
        // between them.
        QNetworkRequest request(url);
        request.setRawHeader("Connection", "close");
        QNetworkReply* reply = Network->get(request);
        // A QPointer, so Reply becomes null if the reply object is destroyed.
        Reply = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply] { Fetched(reply); });
        return;
    }
    // Local pages come later too, as a browser's do.
    QTimer::singleShot(0, this, [this, url, load] { LoadLocal(url, load); });
}

void TplTextBrowserPanel::StopLoad() {
    if (QNetworkReply* reply = Reply) {
        Reply = nullptr;
        // Disconnected before the abort, so the finished signal the abort raises does not reach
        // Fetched.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TplTextBrowserPanel::LoadLocal(const QUrl& url, unsigned load) {
    // Dropped too when the load already ended, for example by the time-out.
    if (load != LoadNumber || !Loading())
        return;
    if (const auto page = LocalPage(url))
        Show(*page, url);
    else
        Fail();
}

void TplTextBrowserPanel::Fetched(QNetworkReply* reply) {
    // Every reply is freed, including one a newer Navigate has replaced.
    reply->deleteLater();
    if (reply != Reply)
        return;
    Reply = nullptr;
    // The status is 0 when the answer carried no HTTP status, which counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status == 0 || status >= kHttpErrorFirst) {
        Fail();
        return;
    }
    // Shown under the requested URL, so relative links resolve against it rather than against the
    // reply's own URL.
    Show(PageText(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString()),
         RequestedUrl());
}

void TplTextBrowserPanel::Show(const QString& html, const QUrl& url) {
    Shown = url;
    ShowHtml(html);
    Complete();
}

void TplTextBrowserPanel::ShowHtml(const QString& html) {
    Html = html;
    setHtml(html);
    // Every new page starts at its top; the scroll bars are hidden, so the user cannot scroll
    // back.
    verticalScrollBar()->setValue(0);
}

void TplTextBrowserPanel::PageHtml(const std::function<void(const QString& html)>& done) {
    // Later, as an engine's answer comes; a newer load drops it.
    const unsigned load = LoadNumber;
    // Posted, so done runs after this returns; a Navigate in between changes LoadNumber and drops
    // the answer.
    QTimer::singleShot(0, this, [this, done, load] {
        if (load == LoadNumber)
            done(Html);
    });
}

void TplTextBrowserPanel::mouseReleaseEvent(QMouseEvent* event) {
    // The link's text as the page wrote it: a "LINK://" keyword is no URL.
    ClickedHref = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    ClickedHref.clear();
}

void TplTextBrowserPanel::LinkClicked(const QUrl& url) {
    // Without a kept href, the URL from anchorClicked is used.
    const QString href = ClickedHref.isEmpty() ? url.toString() : ClickedHref;
    if (BeforeNavigate(href))
        Navigate(Shown.resolved(QUrl(href)));
}

bool TplTextBrowserPanel::eventFilter(QObject* watched, QEvent* event) {
    // The page is drawn on the viewport, so its paints are the page's paints.
    if (watched == viewport() && event->type() == QEvent::Paint)
        Painted();
    return QTextBrowser::eventFilter(watched, event);
}

TplWebPanel* NewWebPanel(QObject* owner, QWidget* parent) {
    // One network access for the owner's panels.
    auto* network = owner->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
    if (!network)
        network = new QNetworkAccessManager(owner);
    return new TplTextBrowserPanel(network, parent);
}

} // namespace pelorin::ui
