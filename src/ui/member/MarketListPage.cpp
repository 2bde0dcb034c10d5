/*
 * Shows one of the member's two market lists, loads it from the server, and deletes the markets
 * the user selects. The constructor builds the list, its line delegate and two buttons. showEvent
 * posts LoadMarkets to the event loop, and LoadMarkets may run the main window's login before it
 * connects and reads the list over Socket(), which is either the socket given at construction or
 * one made on first use. Loading and Loaded are shared by showEvent, LoadMarkets and
 * rbtDeleteClick: Loading blocks a second load while a login dialog runs, and Loaded stops further
 * loads once a read has succeeded. Each item keeps its market id in Qt::UserRole, which MarketId
 * and the delete request read back.
 */
#include "ui/member/MarketListPage.h"

#include "core/member/MemberExchange.h"
#include "core/net/TplSocket.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace pelorin::ui {

namespace {

// sizeHint forces this row height, and the list uses uniform item sizes, so every line is 15
// pixels tall whatever the style's own hint.
constexpr int kLineHeight = 15;
// The text is inset 16 pixels from the left and 1 pixel from the top of the row rect.
constexpr int kTextLeft = 16;
constexpr int kTextTop = 1;
// Pen for unselected lines; selected lines use the palette's highlighted-text color instead.
const QColor kLineText(114, 114, 114);

// rlbAssignedMarketDrawItem / rlbExceptMarketDrawItem.
class TplMarketLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the whole row itself: the highlight or base fill, then the display text on one line
    // in the inset rect. The base class is not called, so no focus frame or other style decoration
    // is drawn.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& colors = option.palette;
        painter->fillRect(option.rect, selected ? colors.color(QPalette::Highlight)
                                                : colors.color(QPalette::Base));
        painter->setPen(selected ? colors.color(QPalette::HighlightedText) : kLineText);
        const QRect text = option.rect.adjusted(kTextLeft, kTextTop, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }
    // Keeps the width the base delegate computes and replaces only the height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kLineHeight};
    }
};

// The Assigned list gets one message, and any other list value gets the other.
QString NeedsLoginText(member::MarketList list) {
    return list == member::MarketList::Assigned
               ? QStringLiteral("지정검색 장터 설정은 로그인을 하셔야 사용하실 수 있습니다.")
               : QStringLiteral("검색제외 장터 설정은 로그인을 하셔야 사용하실 수 있습니다.");
}

// Every page button is a plain-faced picture button fixed at 82 by 21 pixels.
TplPictureButton* PageButton(const QString& caption, QWidget* parent) {
    auto* button = new TplPictureButton(TplPictureButton::Face::Plain, {}, caption, parent);
    button->setFixedSize(82, 21);
    return button;
}

} // namespace

TplMarketListPage::TplMarketListPage(member::MarketList list, TplMainChrome* window,
                                     net::TplSocket* socket, QWidget* parent)
    : QWidget(parent), List(list), Window(window), GivenSocket(socket) {
    const bool assigned = list == member::MarketList::Assigned;
    setObjectName(assigned ? QStringLiteral("rgbAssignedMarket")
                           : QStringLiteral("rgbExceptMarket"));
    rlbMarket = new QListWidget(this);
    rlbMarket->setObjectName(assigned ? QStringLiteral("rlbAssignedMarket")
                                      : QStringLiteral("rlbExceptMarket"));
    // Extended selection lets shift and control pick several lines for one delete.
    rlbMarket->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rlbMarket->setUniformItemSizes(true);
    // The delegate is parented to the list, so it is destroyed with it.
    rlbMarket->setItemDelegate(new TplMarketLineDelegate(rlbMarket));
    rbtSelectAll = PageButton(QStringLiteral("전체 선택"), this);
    rbtDelete = PageButton(QStringLiteral("장터 삭제"), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // With stretch 1 the list takes all spare height; the button row below it is pushed right by
    // its own stretch.
    column->addWidget(rlbMarket, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(rbtSelectAll);
    buttons->addWidget(rbtDelete);
    column->addLayout(buttons);
    connect(rbtSelectAll, &QAbstractButton::clicked, this, &TplMarketListPage::rbtSelectAllClick);
    connect(rbtDelete, &QAbstractButton::clicked, this, &TplMarketListPage::rbtDeleteClick);
}

TplMarketListPage::~TplMarketListPage() = default;

// The load is posted with a zero-delay timer so the page is painted before a message box or login
// dialog can appear. The lambda checks the flags and visibility again because the page may have
// been hidden or loaded in the meantime, and several shows before the timer fires post several
// calls.
void TplMarketListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once the page is on screen (a login may be asked for first).
    if (!Loaded && !Loading)
        QTimer::singleShot(0, this, [this] {
            if (!Loaded && !Loading && isVisible())
                LoadMarkets();
        });
}

// The given socket is used but never owned. Without one, a socket is created on first use with the
// session's client version and reused for every later call.
net::TplSocket& TplMarketListPage::Socket() {
    if (GivenSocket)
        return *GivenSocket;
    if (!OwnSocket)
        OwnSocket = std::make_unique<net::TplSocket>(Session().ClientVersion);
    return *OwnSocket;
}

// A line outside the list gives 0.
int TplMarketListPage::MarketId(int line) const {
    const QListWidgetItem* item = rlbMarket->item(line);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

std::vector<int> TplMarketListPage::MarketIds() const {
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(rlbMarket->count()));
    for (int line = 0; line < rlbMarket->count(); ++line)
        ids.push_back(MarketId(line));
    return ids;
}

// Returns true when a load is already done or under way, and also after a failed request. It
// returns false only when no member is logged in and either no window exists or the login left the
// session logged out.
bool TplMarketListPage::LoadMarkets() {
    if (Loaded || Loading)
        return true;
    Loading = true;
    // This guard resets Loading on every return path, including the early returns after a declined
    // login.
    const struct Done {
        bool& Flag;
        ~Done() { Flag = false; }
    } done{Loading};
    // The list is cleared before the login check, so a declined login leaves it empty.
    rlbMarket->clear();
    if (!Session().LoggedIn) {
        ShowMessageBox(this, NeedsLoginText(List));
        if (!Window)
            return false;
        Window->rbbLogin->Tag = 0;
        Window->rbbLoginClick();
        // The session is read again after the login handler returns; without a member the load
        // stops.
        if (!Session().LoggedIn)
            return false;
    }
    net::TplSocket& socket = Socket();
    const std::string server = Session().ServerAddress;
    const std::string memberId = Session().MemberID;
    member::MarketListReply reply;
    bool read = false;
    RunWithBusyCursor([&] {
        // The short-circuit skips the list request when the connect fails.
        read = member::ConnectMember(socket, server) &&
               member::RequestMarketList(socket, List, memberId, reply);
    });
    // A reply cut at a bad record shows the lines before it, unloaded, so
    // that the next visit to the page asks again; only a connection failure
    // is reported.
    for (const member::MarketLine& line : reply.Lines) {
        auto* item = new QListWidgetItem(FromCp949(line.MarketName), rlbMarket);
        item->setData(Qt::UserRole, line.MarketID);
    }
    // Loaded follows only the read result, so after a failed or cut read the next show loads
    // again.
    Loaded = read;
    // A failed read that left error code 0 reports nothing.
    if (!read && socket.ErrorCode != 0 && Window)
        Window->WMServerError(socket.ErrorCode);
    return true;
}

void TplMarketListPage::rbtSelectAllClick() {
    rlbMarket->selectAll();
}

void TplMarketListPage::rbtDeleteClick() {
    // A logged-out session returns without a message. An unloaded page is loaded first, and the
    // delete stops if the login is declined.
    if (!Session().LoggedIn || !LoadMarkets())
        return;
    if (rlbMarket->count() == 0)
        return;
    std::vector<int> selected;
    for (int line = 0; line < rlbMarket->count(); ++line)
        if (rlbMarket->item(line)->isSelected())
            selected.push_back(line);
    if (selected.empty()) {
        ShowMessageBox(this, QStringLiteral("삭제하실 장터를 선택해 주세요."));
        return;
    }
    std::vector<int> ids; // none: every market
    if (static_cast<int>(selected.size()) < rlbMarket->count())
        for (int line : selected)
            ids.push_back(MarketId(line));
    net::TplSocket& socket = Socket();
    const std::string server = Session().ServerAddress;
    const std::string request = member::MarketDeleteRequest(List, Session().MemberID, ids);
    std::string reply;
    RunWithBusyCursor([&] { member::ConnectAndExchange(socket, server, request, reply); });
    if (reply == "0") {
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            delete rlbMarket->takeItem(*it);
    } else {
        ShowMessageBox(this, QStringLiteral("데이터베이스 처리가 지연되고 있습니다. 잠시 후 다시 "
                                            "이용해 주시기 바랍니다.\r\r문제가 계속될 경우 "
                                            "관리자에게 문의해 주십시오."));
    }
    // This check is separate from the reply test, so a failed exchange shows the database message
    // and then the server error.
    if (socket.ErrorCode != 0 && Window)
        Window->WMServerError(socket.ErrorCode);
}

// Each subclass only fixes the list and keeps a second name for rlbMarket, copied after the base
// constructor has created it.
TplAssignedMarketPage::TplAssignedMarketPage(TplMainChrome* window, net::TplSocket* socket,
                                             QWidget* parent)
    : TplMarketListPage(member::MarketList::Assigned, window, socket, parent),
      rlbAssignedMarket(rlbMarket) {
}

TplExceptMarketPage::TplExceptMarketPage(TplMainChrome* window, net::TplSocket* socket,
                                         QWidget* parent)
    : TplMarketListPage(member::MarketList::Excluded, window, socket, parent),
      rlbExceptMarket(rlbMarket) {
}

} // namespace pelorin::ui
