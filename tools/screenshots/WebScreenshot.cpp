/*
 * Waits for two signals from the web panels, keyword bar loaded and banner painted, keeping both
 * flags in one shared Wait object held by both slot lambdas and the give-up timer. Either flag may
 * start true when its page already looks loaded.
 */
#include "WebScreenshot.h"

#include "ui/shell/MainChrome.h"
#include "ui/web/WebPanel.h"
#include "ui/web/WebPanels.h"

#include <QTimer>
#include <memory>
#include <vector>

namespace pelorin::ui {

namespace {

// pelorind logs a search just after its reply: the keyword bar reloads a
// moment later.
constexpr int kKeywordLogMs = 500;

} // namespace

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
        // finished makes done run at most once; force, from the give-up timer, skips the flag
        // check.
        void Check(bool force) {
            if (finished || !(force || (keywords && banner)))
                return;
            finished = true;
            // Disconnecting stops later signals from touching the wait after done has run.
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
    // With a reload the keyword flag stays false, so only the reloaded page's keywordBarLoaded can
    // satisfy it.
    if (reloadKeywords && panels->EngineStarted())
        QTimer::singleShot(kKeywordLogMs, panels, [panels] { panels->tmrRecentKeywordTimer(); });
    else if (panels->EngineStarted() && !panels->ebdRecentKeyword->Loading() &&
             !panels->ebdRecentKeyword->RequestedUrl().isEmpty())
        wait->keywords = true;
    // Needed when both flags were already set before any signal could arrive.
    wait->Check(false);
}

} // namespace pelorin::ui
