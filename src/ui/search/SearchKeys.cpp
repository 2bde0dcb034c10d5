// The keyboard on the search pages: the result tabs by Ctrl+Tab,
// Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp, the tab in front closed by
// Ctrl+W, and the focus kept on a visible control when the detail buttons
// swap.
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/PictureButton.h"

#include <QKeySequence>
#include <QShortcut>

namespace pelorin::ui {

namespace {

struct TabKey {
    QKeyCombination Key;
    int Step;
};

// Ctrl+Shift+Tab: X11 matches it as Tab with Shift, other platforms as
// Backtab with Shift; only one of the two forms matches a key press.
constexpr TabKey kTabKeys[] = {
    {Qt::CTRL | Qt::Key_Tab, 1},
    {Qt::CTRL | Qt::Key_PageDown, 1},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
    {Qt::CTRL | Qt::Key_PageUp, -1},
};

} // namespace

void TplSearchPart::BuildKeys() {
    for (const TabKey& key : kTabKeys) {
        auto* shortcut = new QShortcut(QKeySequence(key.Key), &Window);
        const int step = key.Step;
        connect(shortcut, &QShortcut::activated, this, [this, step] { StepResultTab(step); });
    }
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &Window);
    connect(close, &QShortcut::activated, this, [this] {
        if (SearchPageShown())
            CloseCurrentTab();
    });
}

bool TplSearchPart::SearchPageShown() const {
    const int page = Window.CurrentPage();
    return page == PageNormal || page == PageDonation || page == PageCheat;
}

void TplSearchPart::StepResultTab(int step) {
    const int count = rtcNormal->count();
    if (!SearchPageShown() || count < 2)
        return;
    // As a click on the tab: the list and the conditions follow.
    rtcNormal->setCurrentIndex((rtcNormal->currentIndex() + step + count) % count);
}

void TplSearchPart::SwapDetailButtons(TplPictureButton* shown, TplPictureButton* hidden) {
    // The button taking the place gets the keyboard before the other hides,
    // so the focus never falls on a control that does not show it.
    const bool hadFocus = hidden->hasFocus();
    shown->show();
    if (hadFocus)
        shown->setFocus(Qt::TabFocusReason);
    hidden->hide();
}

} // namespace pelorin::ui
