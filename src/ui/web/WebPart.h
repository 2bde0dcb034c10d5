#pragma once

#include "ui/shell/WindowParts.h"

#include <QObject>

namespace pelorin::ui {

class TplMainChrome;
class TplNoticeTicker;
class TplWebPanels;

// How the web content joins the main window: the notice ticker and the two
// panels, whose engine starts once the window is ready.
class TplWebPart : public QObject, public WindowPart {
    Q_OBJECT
public:
    // search starts the keyword bar's searches (none when null).
    TplWebPart(TplMainChrome& window, KeywordSearch* search);

    void WindowReady() override;

    TplMainChrome& Window;
    TplNoticeTicker* Ticker;
    TplWebPanels* Panels = nullptr; // null when left out (PELORIN_WEB_PANELS=0)
};

} // namespace pelorin::ui
