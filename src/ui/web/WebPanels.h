#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

class QTimer;
class QWidget;

namespace pelorin::ui {

class KeywordSearch;
class TplWebPanel;
class TplMainChrome;

// IsPublishedVersionCurrent (page text, code page 949): whether the main
// program's version named in the recent-keyword page is the running one.
// Connected by the update side; while it is empty every page counts as
// current.
std::function<bool(const std::string& pageText)>& PublishedVersionCheck();

// The strip between the search panel and the result tabs (rpnBanner): the
// recent-keyword bar ebdRecentKeyword and, below it in rpnWB, the banner
// ebdWB, both pages of the web host in web panels, reloaded by their
// timers (every minute, every hour; 30 seconds after a failed load). The
// engine starts once the window is up (StartEngine), never before.
class TplWebPanels : public QObject {
    Q_OBJECT
public:
    // search starts the keyword bar's searches (none when null).
    TplWebPanels(TplMainChrome& window, KeywordSearch* search);
    ~TplWebPanels() override;

    // The part installed in window, or null.
    static TplWebPanels* Of(const TplMainChrome& window);

    // Creates both browsers and requests both pages (once).
    void StartEngine();
    bool EngineStarted() const { return ebdWB != nullptr; }

    TplMainChrome& Window;
    KeywordSearch* Search;
    TplWebPanel* ebdRecentKeyword = nullptr; // null until the engine starts
    QWidget* rpnWB;
    TplWebPanel* ebdWB = nullptr;
    QTimer* tmrRecentKeyword;
    QTimer* tmrBanner;

    void tmrRecentKeywordTimer();
    void tmrBannerTimer();
    void ebdRecentKeywordBeforeNavigate2(const QString& url, bool& cancel);
    void ebdRecentKeywordDocumentComplete(const QUrl& url);
    // The version check on the keyword page's HTML (it comes after the load).
    void CheckPublishedVersion(const QString& html);
    void ebdRecentKeywordNavigateError(const QUrl& url);
    void ebdWBDocumentComplete(const QUrl& url);
    void ebdWBNavigateError(const QUrl& url);
    // Writes ncb.htm into the program folder and shows it in the banner.
    void ShowOfflineBanner();
    QString OfflineBannerPath() const;

    // Wait after a failed load, and the longest a page may take; tests
    // shorten them.
    int RetryMs;
    int LoadTimeoutMs;
    // Overrides PublishedVersionCheck() when set.
    std::function<bool(const std::string& pageText)> IsPublishedVersionCurrent;

signals:
    // A page of the keyword bar or the banner has loaded (the local page
    // included), or a load failed.
    void keywordBarLoaded(const QUrl& url);
    void bannerLoaded(const QUrl& url);
    void bannerFailed(const QUrl& url);
    // The banner's first frame after a page loaded.
    void bannerPainted(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceControls();
    bool IsOfflineBanner(const QUrl& url) const;
};

} // namespace pelorin::ui
