// How the web content joins the main window: the notice ticker and the two
// panels, whose engine starts after the first tick.
//
// Two environment values serve the start-up benchmark: PELORIN_WEB_PANELS=0
// leaves the panels out, and with PELORIN_WEB_PROBE set the program prints
// "web-probe: ready" on standard output once the banner has been drawn
// (without panels: once the first tick is over).
#include "ui/web/WebPart.h"

#include "ui/shell/MainChrome.h"
#include "ui/web/EmbeddedBrowser.h"
#include "ui/web/NoticeTicker.h"
#include "ui/web/WebPanels.h"

#include <QTimer>
#include <cstdio>
#include <memory>

namespace pelorin::ui {

namespace {

// A timer rather than a posted call: whatever the first tick queued (the
// start-up probe's exit, the first pictures) runs before the engine starts.
constexpr int kEngineStartDelayMs = 1;
constexpr int kKeywordLogMs = 500;

void ReportProbe() {
    std::printf("web-probe: ready\n");
    std::fflush(stdout);
}

} // namespace

void InstallWebPart(TplMainChrome& window) {
    auto* ticker = new TplNoticeTicker(window);
    window.Hooks.StartNoticeTicker = [ticker] { ticker->Start(); };

    const bool probe = !qEnvironmentVariableIsEmpty("PELORIN_WEB_PROBE");
    if (qEnvironmentVariable("PELORIN_WEB_PANELS") == QStringLiteral("0")) {
        if (probe)
            window.Hooks.StartWebPanels = [&window] {
                QTimer::singleShot(kEngineStartDelayMs, &window, &ReportProbe);
            };
        return;
    }
    auto* panels = new TplWebPanels(window);
    window.Hooks.StartWebPanels = [panels] {
        QTimer::singleShot(kEngineStartDelayMs, panels, &TplWebPanels::StartEngine);
    };
    if (probe) {
        auto reported = std::make_shared<bool>(false);
        QObject::connect(panels, &TplWebPanels::bannerPainted, panels, [reported] {
            if (!*reported)
                ReportProbe();
            *reported = true;
        });
    }
}

void WhenWebPanelsShown(TplMainChrome& window, std::function<void()> done, bool reloadKeywords,
                        int giveUpMs) {
    TplWebPanels* panels = TplWebPanels::Of(window);
    if (!panels) {
        done();
        return;
    }
    struct Wait {
        bool keywords = false, banner = false, finished = false;
        std::function<void()> done;
        std::vector<QMetaObject::Connection> connections;
        void Check(bool force) {
            if (finished || !(force || (keywords && banner)))
                return;
            finished = true;
            for (const auto& c : connections)
                QObject::disconnect(c);
            done();
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->done = std::move(done);
    wait->banner = panels->EngineStarted() && !panels->ebdWB->Loading() &&
                   !panels->ebdWB->RequestedUrl().isEmpty();
    wait->connections = {
        QObject::connect(panels, &TplWebPanels::keywordBarLoaded, panels,
                         [wait] {
                             wait->keywords = true;
                             wait->Check(false);
                         }),
        QObject::connect(panels, &TplWebPanels::bannerPainted, panels,
                         [wait] {
                             wait->banner = true;
                             wait->Check(false);
                         }),
    };
    QTimer::singleShot(giveUpMs, panels, [wait] { wait->Check(true); });
    if (reloadKeywords && panels->EngineStarted())
        // pelorind logs a search just after its reply: give it a moment.
        QTimer::singleShot(kKeywordLogMs, panels, [panels] { panels->tmrRecentKeywordTimer(); });
    else if (panels->EngineStarted() && !panels->ebdRecentKeyword->Loading() &&
             !panels->ebdRecentKeyword->RequestedUrl().isEmpty())
        wait->keywords = true;
    wait->Check(false);
}

} // namespace pelorin::ui
