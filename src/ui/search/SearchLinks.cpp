// Opening rows, the row menu and the fraud-report service's pages.
#include "ui/search/SearchLinks.h"

#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/web/Browser.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace pelorin::ui {

QString CheatLookupUrl(const QString& text) {
    return kCheatServiceHost +
           QStringLiteral("/bbs/zboard.php?id=cheat&sn=off&sc=off&ss=off&scc=off&keyword_con=off"
                          "&keyword=") +
           text;
}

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
    const QString url = itemUrl.toLower();
    for (const char* board : {"/zboard/zboard.php?id=hungry", "/zboard/zboard.php?id=etc_hungry"})
        if (url.contains(kUnlinkableBoardHost + QLatin1String(board)))
            return true;
    return false;
}

void TplSearchPart::rlvNormalDblClick() {
    const int row = rlvNormal->SelectedRow();
    if (row < 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString url = NormalRows->ItemURL(row);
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
    const int row = rlvNormal->SelectedRow();
    if (row < 0)
        return;
    QGuiApplication::clipboard()->setText(NormalRows->ItemURL(row));
    // Confirmed for a moment in the state field, which then shows what it
    // showed before (unless something else has been said meanwhile).
    const QString before = StateText();
    SetStateText(kLinkCopiedText);
    QTimer::singleShot(kLinkCopiedMs, this, [this, before] {
        if (StateText() == kLinkCopiedText)
            SetStateText(before);
    });
}

void TplSearchPart::pumItemPopup() {
    const int row = rlvNormal->SelectedRow();
    const TplItemInfo* item = NormalRows->Item(row);
    mnuGoLink->setVisible(item != nullptr);
    mnuCopyLink->setVisible(item != nullptr);
    const bool reported = item && !item->CheatNumber.empty() && item->CheatCount > 0;
    mnuCheatView->setVisible(reported);
    SelectedCheatNumber = reported ? NormalRows->CheatNumber(row) : QString();
}

void TplSearchPart::mnuCheatViewClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenURL(CheatNumberLookupUrl(SelectedCheatNumber));
    QApplication::restoreOverrideCursor();
}

void TplSearchPart::OpenCheatLookup(const QString& text) {
    OpenURL(CheatLookupUrl(text));
}

void TplSearchPart::OpenShellPage(TplPictureButton* button, const QString& url) {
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
