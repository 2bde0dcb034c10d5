// The member's items of the row menu (pumItem): keeping a row as an interest
// item, assigning or excluding its market, select all and delete on the
// interest page; and the two market commands.
#include "core/member/Markets.h"
#include "core/member/MemberExchange.h"
#include "core/net/TplSocket.h"
#include "ui/member/MemberPart.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QAction>

namespace pelorin::ui {

namespace {

// The texts of one of the two market commands.
struct MarketCommandTexts {
    const char* Caption;  // after the market name
    const char* Question; // after the market name
    const char* NeedsLogin;
    const char* Added; // after the market name
    const char* AlreadyListed;
};

// Texts for adding the row's market to the assigned list; AddMarket takes this set when its
// argument is true.
const MarketCommandTexts kAssignTexts{
    " 장터를 지정검색 장터로 등록(&G)",
    " 장터를 지정검색 장터로 등록하시겠습니까?",
    "지정검색 장터 등록기능은 로그인을 하셔야 사용하실 수 있습니다.",
    " 장터를 지정검색 장터로 등록하였습니다.\r\r환경설정의 [지정검색 장터 설정] 메뉴에서 "
    "확인하시기 바랍니다.",
    "이미 지정검색 장터에 등록된 장터입니다.\r\r환경설정의 [지정검색 장터 설정] 메뉴에서 "
    "확인하시기 바랍니다.",
};

// The excluded-list set, taken by AddMarket when its argument is false.
const MarketCommandTexts kExceptTexts{
    " 장터를 검색에서 제외(&E)",
    " 장터를 검색대상에서 제외하시겠습니까?",
    "검색대상 제외기능은 로그인을 하셔야 사용하실 수 있습니다.",
    " 장터를 검색대상에서 제외시켰습니다.\r\r환경설정의 [검색제외 장터 설정] 메뉴에서 "
    "확인하시기 바랍니다.",
    "이미 검색에서 제외된 장터입니다.\r\r환경설정의 [검색제외 장터 설정] 메뉴에서 "
    "확인하시기 바랍니다.",
};

// Shown by either market command when the reply decodes as Delayed.
const QString kDelayText =
    QStringLiteral("데이터 처리가 지연되고 있습니다. 잠시 후 다시 이용해 주시기 바랍니다.");

// The text tables hold UTF-8 byte strings, turned into QString only when they are displayed.
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// Registers the member's row-menu items with the search part; each gets a section, a caption, a
// prepare callback run with the row's context to set visibility (and, for the market items, data
// and caption), and a click handler.
void TplMemberPart::AddMenuItems() {
    mnuAddInterest = Search.AddRowMenuItem(
        RowMenuSection::Keep, QStringLiteral("관심물품 등록(&I)"),
        [](QAction* item, const TplRowMenuContext& c) {
            // Keeping a row is offered on every page except the interest page itself, and only
            // when there is an item under the menu.
            item->setVisible(c.Page != PageInterest && c.Item);
        },
        [this] { mnuAddInterestClick(); });

    // The market items carry the row's market; the interest rows and the
    // donation page have none to offer.
    const auto prepareMarket = [this](const MarketCommandTexts& texts) {
        // texts is captured by reference; it always refers to one of the namespace-scope tables,
        // which live until the program ends.
        return [this, &texts](QAction* item, const TplRowMenuContext& c) {
            // SelectedMarketName is shared by both market items and read later by AddMarket; it is
            // refreshed on every pass that has a row, even when the item then stays hidden
            // (interest list, no market id).
            if (c.Page != PageDonation && c.Item)
                SelectedMarketName = c.List->Model()->MarketName(c.Row);
            // An item whose MarketID gives no id through MarketIdOf hides both market items.
            const auto marketId = c.Item ? member::MarketIdOf(c.Item->MarketID) : std::nullopt;
            const bool shown =
                c.Page != PageDonation && c.Item && c.List != rlvInterest && marketId;
            item->setVisible(shown);
            // The id rides on the action's data so AddMarket can read it back on the click; a
            // hidden item gets an empty QVariant, which AddMarket turns away through toInt's flag.
            item->setData(shown ? QVariant(*marketId) : QVariant());
            // Ampersands in the market name are doubled so Qt shows them instead of taking them as
            // mnemonic marks, e.g. "A&B" becomes "A&&B" followed by the caption.
            if (shown)
                item->setText(QString(SelectedMarketName).replace(u'&', QStringLiteral("&&")) +
                              Text(texts.Caption));
        };
    };
    mnuAssignedMarket =
        Search.AddRowMenuItem(RowMenuSection::Markets, {}, prepareMarket(kAssignTexts),
                              [this] { mnuAssignedMarketClick(); });
    mnuExceptMarket =
        Search.AddRowMenuItem(RowMenuSection::Markets, {}, prepareMarket(kExceptTexts),
                              [this] { mnuExceptMarketClick(); });

    mnuSelectAll = Search.AddRowMenuItem(
        RowMenuSection::List, QStringLiteral("전체선택(&A)"),
        [this](QAction* item, const TplRowMenuContext& c) {
            // Select all appears only on the interest list and only while some row is unselected,
            // e.g. it is hidden with 5 of 5 rows selected.
            item->setVisible(c.List == rlvInterest && c.SelectedCount < c.RowCount);
        },
        [this] { mnuSelectAllClick(); });
    mnuDelete = Search.AddRowMenuItem(
        RowMenuSection::List, QStringLiteral("삭제하기(&D)"),
        [](QAction* item, const TplRowMenuContext& c) {
            // Delete needs at least one selected row and applies to the alarm and interest pages
            // only.
            item->setVisible(c.SelectedCount > 0 &&
                             (c.Page == PageAlarm || c.Page == PageInterest));
        },
        [this] { mnuDeleteClick(); });
}

void TplMemberPart::mnuAssignedMarketClick() {
    AddMarket(true);
}

void TplMemberPart::mnuExceptMarketClick() {
    AddMarket(false);
}

// Confirms, makes sure of a login, reads the market id from the clicked action, sends the add
// request over the window's socket under a busy cursor, then shows the decoded outcome.
void TplMemberPart::AddMarket(bool assign) {
    const MarketCommandTexts& texts = assign ? kAssignTexts : kExceptTexts;
    QAction* item = assign ? mnuAssignedMarket : mnuExceptMarket;
    // Taken as a copy so the question and the Added message show the same name.
    const QString market = SelectedMarketName;
    if (ShowMessageBox(&Window, market + Text(texts.Question), kProgramTitle, true) !=
        TplDialog::ResultOk)
        return;
    // When logged out the user is told a login is needed; the command ends if RequestLogin returns
    // false.
    if (!Session().LoggedIn) {
        ShowMessageBox(&Window, Text(texts.NeedsLogin));
        if (!RequestLogin())
            return;
    }
    // A hidden item carries an empty QVariant, whose toInt leaves isNumber false, so nothing is
    // sent.
    bool isNumber = false;
    const int marketId = item->data().toInt(&isNumber);
    if (!isNumber)
        return;
    const member::MarketList list =
        assign ? member::MarketList::Assigned : member::MarketList::Excluded;
    net::TplSocket& socket = *Window.Socket;
    const std::string server = Session().ServerAddress;
    const std::string request = member::MarketAddRequest(list, Session().MemberID, marketId);
    std::string reply;
    // The exchange blocks; the busy cursor covers connecting, sending and receiving into reply.
    RunWithBusyCursor([&] { member::ConnectAndExchange(socket, server, request, reply); });
    switch (member::DecodeMarketAddReply(reply)) {
    case member::MarketAddStatus::Added:
        ShowMessageBox(&Window, market + Text(texts.Added));
        break;
    case member::MarketAddStatus::AlreadyListed:
        ShowMessageBox(&Window, Text(texts.AlreadyListed));
        break;
    case member::MarketAddStatus::Delayed:
        ShowMessageBox(&Window, kDelayText);
        break;
    }
    // Runs on every path that reached the exchange, after any status message.
    ReportError(socket);
}

} // namespace pelorin::ui
