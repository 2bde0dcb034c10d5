// Opening rows, the row menu and the fraud-report service's pages.
#include "ui/search/SearchLinks.h"

#include "ui/search/PriceHistory.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Session.h"
#include "ui/web/Browser.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace pelorin::ui {

// The text is appended after keyword= as given, with the lookup's switches fixed in the query.
QString CheatLookupUrl(const QString& text) {
    return kCheatServiceHost +
           QStringLiteral("/bbs/zboard.php?id=cheat&sn=off&sc=off&ss=off&scc=off&keyword_con=off"
                          "&keyword=") +
           text;
}

// Looks up a reported number with the phone search switched on.
QString CheatNumberLookupUrl(const QString& number) {
    return kCheatServiceHost +
           QStringLiteral("/bbs/zboard.php?id=cheat&c_phone=on&keyword_con=or&id=cheat&keyword=") +
           number;
}

QString CheatReportUrl() {
    return kCheatServiceHost + QStringLiteral("/bbs/write.php?id=cheat");
}

QString CheatCorrectionUrl() {
    return kCheatServiceHost + QStringLiteral("/bbs/zboard.php?id=cheat_demand");
}

bool IsUnlinkableBoard(const QString& itemUrl) {
    // The URL is lowercased first, so the match ignores case; either board path after the host,
    // anywhere in the URL, blocks a direct link.
    const QString url = itemUrl.toLower();
    for (const char* board : {"/zboard/zboard.php?id=hungry", "/zboard/zboard.php?id=etc_hungry"})
        if (url.contains(kUnlinkableBoardHost + QLatin1String(board)))
            return true;
    return false;
}

// Opens the selected row's item URL. For a board that cannot be linked, it explains why and opens
// kFallbackMarketHome instead, lifting the wait cursor while the message shows.
void TplSearchPart::rlvNormalDblClick() {
    TplResultList* list = CurrentList();
    const int row = list->SelectedRow();
    if (row < 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString url = list->Model()->ItemURL(row);
    if (IsUnlinkableBoard(url)) {
        QApplication::restoreOverrideCursor();
        ShowMessageBox(&Window,
                       QStringLiteral("해당 장터는 사이트 특성상 해당 게시물로 직접 연결할 수 "
                                      "없습니다.\r\r해당 사이트에서 로그인을 하신 후 직접 해당 "
                                      "게시물을 검색하시기 바랍니다."));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        OpenURL(kFallbackMarketHome);
    } else {
        OpenURL(url);
    }
    QApplication::restoreOverrideCursor();
}

void TplSearchPart::mnuCopyLinkClick() {
    TplResultList* list = CurrentList();
    const int row = list->SelectedRow();
    if (row < 0)
        return;
    QGuiApplication::clipboard()->setText(list->Model()->ItemURL(row));
    // Confirmed for a moment in the state field, which then shows what it
    // showed before (unless something else has been said meanwhile).
    const QString before = StateText();
    SetStateText(kLinkCopiedText);
    // The old text comes back after kLinkCopiedMs only if the state field still shows the copied
    // notice.
    QTimer::singleShot(kLinkCopiedMs, this, [this, before] {
        if (StateText() == kLinkCopiedText)
            SetStateText(before);
    });
}

void TplSearchPart::SetPageList(int page, TplResultList* list) {
    if (page < 0 || page >= int(PageLists.size()) || !list)
        return;
    PageLists[static_cast<std::size_t>(page)] = list;
    // rlvNormal may be registered for several pages; its signals are connected only for
    // PageNormal, so one double click never opens a row twice.
    if (list == rlvNormal && page != PageNormal)
        return; // connected once
    connect(list, &TplResultList::openRowRequested, this, &TplSearchPart::rlvNormalDblClick);
    connect(list, &TplResultList::rowMenuRequested, this, [this](const QPoint& at) {
        pumItemPopup();
        pumItem->popup(at);
    });
}

TplResultList* TplSearchPart::CurrentList() const {
    const int page = Window.CurrentPage();
    // Only the alarm and interest pages have lists of their own; every other page, and either of
    // those with no list set, uses rlvNormal.
    TplResultList* list = page == PageAlarm || page == PageInterest
                              ? PageLists[static_cast<std::size_t>(page)]
                              : nullptr;
    return list ? list : rlvNormal;
}

TplRowMenuContext TplSearchPart::RowMenuContext() const {
    TplRowMenuContext c;
    c.Page = Window.CurrentPage();
    c.List = CurrentList();
    // Row can be -1 when nothing is selected; pumItemPopup hides the row actions whenever Item is
    // null.
    c.Row = c.List->SelectedRow();
    c.Item = c.List->Model()->Item(c.Row);
    c.SelectedCount = static_cast<int>(c.List->SelectedRows().size());
    c.RowCount = c.List->Model()->rowCount();
    return c;
}

QAction* TplSearchPart::AddRowMenuItem(RowMenuSection section, const QString& caption,
                                       RowMenuPrepare prepare, std::function<void()> onClick) {
    auto* item = new QAction(caption, pumItem);
    // Each section ends at a marker action, so inserting before it keeps a section's added items
    // in the order they were added.
    pumItem->insertAction(MenuSectionEnds[static_cast<std::size_t>(section)], item);
    if (onClick)
        connect(item, &QAction::triggered, this, std::move(onClick));
    // The prepare callback is kept so it runs on every popup.
    AddedMenuItems.push_back({item, std::move(prepare)});
    return item;
}

void TplSearchPart::pumItemPopup() {
    const TplRowMenuContext c = RowMenuContext();
    const TplItemInfo* item = c.Item;
    mnuGoLink->setVisible(item != nullptr);
    mnuCopyLink->setVisible(item != nullptr);
    // The fraud view needs both a cheat number and a count above zero; the number is kept for
    // mnuCheatViewClick.
    const bool reported = item && !item->CheatNumber.empty() && item->CheatCount > 0;
    mnuCheatView->setVisible(reported);
    SelectedCheatNumber = reported ? c.List->Model()->CheatNumber(c.Row) : QString();
    // Price history needs a record and a listing id that is a whole number.
    mnuPriceHistory->setVisible(item && c.List->Model()->ListingID(c.Row));
    // Each added item gets the same context to set up its own visibility or state.
    for (const AddedMenuItem& added : AddedMenuItems)
        if (added.Prepare)
            added.Prepare(added.Item, c);
}

void TplSearchPart::mnuCheatViewClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenURL(CheatNumberLookupUrl(SelectedCheatNumber));
    QApplication::restoreOverrideCursor();
}

void TplSearchPart::mnuPriceHistoryClick() {
    const TplResultList* list = CurrentList();
    const int row = list->SelectedRow();
    const std::optional<std::int64_t> id = list->Model()->ListingID(row);
    if (!id)
        return;
    // The dialog starts fetching the history for the listing id and runs modally until it is
    // closed.
    TfrmPriceHistory dialog(&Window, list->Model()->Subject(row));
    const TplSession& session = Session();
    dialog.Start(session.ServerAddress, session.ClientVersion, *id);
    dialog.exec();
}

void TplSearchPart::OpenCheatLookup(const QString& text) {
    OpenURL(CheatLookupUrl(text));
}

void TplSearchPart::OpenShellPage(TplPictureButton* button, const QString& url) {
    // The button is disabled and events are processed so the disabled look and the wait cursor
    // show before the browser call. With no current browser nothing opens, and the button is
    // enabled again either way.
    button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    if (TplBrowser* browser = CurrentBrowser())
        browser->OpenWithShell(url);
    button->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TplSearchPart::rbbCheat1Click() {
    OpenShellPage(rbbCheat1, CheatReportUrl());
}

void TplSearchPart::rbbCheat2Click() {
    OpenShellPage(rbbCheat2, CheatCorrectionUrl());
}

} // namespace pelorin::ui
