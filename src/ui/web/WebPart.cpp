// How the web content joins the main window: the notice ticker and the two
// panels, whose engine starts after the first tick.
//
// Two environment values serve the start-up benchmark: PELORIN_WEB_PANELS=0
// leaves the panels out, and with PELORIN_WEB_PROBE set the program prints
// "web-probe: ready" on standard output once the banner has been drawn
// (without panels: once the first tick is over).
#include "ui/web/WebPart.h"

#include "ui/shell/MainChrome.h"
#include "ui/web/NoticeTicker.h"
#include "ui/web/WebPanel.h"
#include "ui/web/WebPanels.h"

#include <QTimer>
#include <cstdio>
#include <memory>

namespace pelorin::ui {

namespace {

// A timer rather than a posted call: whatever the first tick queued (the
// start-up probe's exit, the first pictures) runs before the engine starts.
constexpr int kEngineStartDelayMs = 1;

void ReportProbe() {
    std::printf("web-probe: ready\n");
    std::fflush(stdout);
}

} // namespace

TplWebPart::TplWebPart(TplMainChrome& window, KeywordSearch* search)
    : QObject(&window), Window(window), Ticker(new TplNoticeTicker(window)) {
    if (qEnvironmentVariable("PELORIN_WEB_PANELS") == QStringLiteral("0"))
        return;
    Panels = new TplWebPanels(window, search);
    if (!qEnvironmentVariableIsEmpty("PELORIN_WEB_PROBE")) {
        auto reported = std::make_shared<bool>(false);
        QObject::connect(Panels, &TplWebPanels::bannerPainted, Panels, [reported] {
            if (!*reported)
                ReportProbe();
            *reported = true;
        });
    }
}

void TplWebPart::WindowReady() {
    Ticker->Start();
    if (Panels)
        QTimer::singleShot(kEngineStartDelayMs, Panels, &TplWebPanels::StartEngine);
    else if (!qEnvironmentVariableIsEmpty("PELORIN_WEB_PROBE"))
        QTimer::singleShot(kEngineStartDelayMs, &Window, &ReportProbe);
}

} // namespace pelorin::ui
