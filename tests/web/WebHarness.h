#pragma once

// The main window's frame with the search part and the web part installed,
// against a web host of the test's choice (a real pelorind on loopback by
// default), with settings and the program folder in a temporary folder and
// every opened link recorded instead of shown.

#include "core/net/TplSocket.h"
#include "platform/TempEnvironment.h"
#include "support/PelorindFixture.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/Session.h"
#include "ui/web/Browser.h"
#include "ui/web/NoticeTicker.h"
#include "ui/web/WebPanel.h"
#include "ui/web/WebPanels.h"
#include "ui/web/WebPart.h"
#include "ui_search/SearchHarness.h" // RecordingLauncher, SharedServer

#include <QComboBox>
#include <QtTest>
#include <memory>

// The panels on the engine the tested library was built with.
#if PELORIN_WEB_ENGINE
#include "ui/web/EmbeddedBrowser.h"
#else
#include "ui/web/TextBrowserPanel.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#endif

namespace pelorin::test {

// Short waits where the program waits long: the retry after a failed load,
// the ticker's step; the load time-out leaves room for the engine's first
// start on a busy machine.
inline constexpr int kTestRetryMs = 3000;
inline constexpr int kTestLoadTimeoutMs = 10000;
inline constexpr int kTestStepDelayMs = 1;
// How long a test waits for the panels (the engine's first start included).
inline constexpr int kWaitMs = 30000;
inline constexpr int kHtmlWaitMs = 1500;

struct WebHarness {
    explicit WebHarness(PelorindProcess& server) {
        const int port = server.tcpPort;
        net::SetServerPortMapForTesting([port](int) { return port; });
        ui::TplSession& session = ui::Session();
        session.ServerAddress = server.host;
        session.ClientVersion = "1.0.0.1506";
        session.LoggedIn = false;
        session.MemberID = "0";
        ui::Startup().ExeFolder = Env.Path() + '/';
        ui::Startup().OsVersionText = QStringLiteral("6.1");
        ui::SetWebHostAddress(QString::fromStdString(server.webHostUrl));
        Launcher = std::make_shared<RecordingLauncher>();
        Browser = std::make_unique<ui::TplBrowser>(nullptr, true, Launcher);
        ui::SetCurrentBrowser(Browser.get());
        Window = std::make_unique<ui::TplMainChrome>();
        Window->Socket = &Socket;
        Part = new ui::TplSearchPart(*Window);
        Web = new ui::TplWebPart(*Window, Part);
        Window->Parts.Steps = {Part, Web};
        Panels = Web->Panels;
        Ticker = Web->Ticker;
        Panels->RetryMs = kTestRetryMs;
        Panels->LoadTimeoutMs = kTestLoadTimeoutMs;
        Ticker->StepDelayMs = kTestStepDelayMs;
        Window->resize(900, 700);
        Window->show();
    }
    ~WebHarness() {
        Window.reset();
        ui::SetCurrentBrowser(nullptr);
        ui::SetWebHostAddress({});
        net::SetServerPortMapForTesting(nullptr);
    }

    // Starts the engine and waits until both panels have loaded once.
    bool StartPanels() {
        Panels->StartEngine();
        return QTest::qWaitFor(
            [&] { return Settled(Panels->ebdRecentKeyword) && Settled(Panels->ebdWB); }, kWaitMs);
    }
    // Waits until browser shows url, loaded.
    bool WaitForPage(ui::TplWebPanel* browser, const QString& url) {
        return QTest::qWaitFor(
            [&] { return browser->ShownUrl().toString() == url && Settled(browser); }, kWaitMs);
    }
    static bool Settled(ui::TplWebPanel* browser) {
        return browser && !browser->RequestedUrl().isEmpty() && !browser->Loading();
    }
    // The page HTML of a panel, as the engine has it now.
    static QString Html(ui::TplWebPanel* browser) {
        QString html;
        auto result = std::make_shared<std::pair<bool, QString>>();
        browser->PageHtml([result](const QString& h) { *result = {true, h}; });
        // Another load may replace the page first: then there is no answer.
        if (!QTest::qWaitFor([&] { return result->first; }, kHtmlWaitMs))
            return {};
        return result->second;
    }
    // Reloads the keyword bar until its page contains text.
    bool WaitForKeywordBarWith(const QString& text) {
        return QTest::qWaitFor(
            [&] {
                if (!Settled(Panels->ebdRecentKeyword))
                    return false;
                if (Html(Panels->ebdRecentKeyword).contains(text))
                    return true;
                Panels->tmrRecentKeywordTimer();
                return false;
            },
            kWaitMs);
    }
    // Clicks the first link of the keyword bar whose href starts with prefix.
    void ClickKeywordLink(const QString& hrefPrefix) {
#if PELORIN_WEB_ENGINE
        static_cast<ui::TplEmbeddedBrowser*>(Panels->ebdRecentKeyword)
            ->page()
            ->runJavaScript(
                QStringLiteral("(function(){ var links = document.getElementsByTagName('a');"
                               " for (var i = 0; i < links.length; ++i)"
                               "  if (links[i].getAttribute('href').indexOf('%1') === 0)"
                               "  { links[i].click(); return; } })()")
                    .arg(hrefPrefix));
#else
        // A mouse click on the link's text, scrolled into view first.
        auto* bar = static_cast<ui::TplTextBrowserPanel*>(Panels->ebdRecentKeyword);
        for (QTextBlock block = bar->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().anchorHref().startsWith(hrefPrefix))
                    continue;
                QTextCursor cursor(bar->document());
                cursor.setPosition(fragment.position() + 1);
                bar->setTextCursor(cursor);
                bar->ensureCursorVisible();
                QTest::mouseClick(bar->viewport(), Qt::LeftButton, {},
                                  bar->cursorRect(cursor).center());
                return;
            }
#endif
    }
    // Shows html in the keyword bar, as a page's script would.
    void ShowKeywordBarHtml(const QString& html) {
#if PELORIN_WEB_ENGINE
        static_cast<ui::TplEmbeddedBrowser*>(Panels->ebdRecentKeyword)->setHtml(html);
#else
        static_cast<ui::TplTextBrowserPanel*>(Panels->ebdRecentKeyword)->ShowHtml(html);
#endif
    }

    TempEnvironment Env;
    net::TplSocket Socket{"1.0.0.1506"};
    std::shared_ptr<RecordingLauncher> Launcher;
    std::unique_ptr<ui::TplBrowser> Browser;
    std::unique_ptr<ui::TplMainChrome> Window;
    ui::TplSearchPart* Part = nullptr;
    ui::TplWebPart* Web = nullptr;
    ui::TplWebPanels* Panels = nullptr;
    ui::TplNoticeTicker* Ticker = nullptr;
};

} // namespace pelorin::test
