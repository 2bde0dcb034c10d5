// The interest page: rlvInterest, loading it (IL00), adding an item from a
// result list (IL02), the shared delete command (IL06 on this page) and the
// refresh button.
#include "core/member/Interest.h"
#include "core/member/MemberExchange.h"
#include "core/net/TplSocket.h"
#include "ui/member/MemberPart.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pelorin::ui {

namespace {

// How long the refresh button stays disabled when it is pressed on a page other than the interest
// page.
constexpr int kRefreshPauseMs = 1000;

// The row of an interest item: what the item keeps, and the texts the list
// shows for it. cheatCount is the item's count as text (a view is kept).
ResultRowValues InterestRowValues(const TplItemInfo& i, std::string_view market,
                                  std::string_view subject, std::string_view price,
                                  std::string_view regDate, const std::string& cheatCount) {
    ResultRowValues v;
    v.LinkID = i.LinkID;
    v.MarketName = market;
    v.Subject = subject;
    v.ItemURL = i.ItemURL;
    v.Price = price;
    v.LoginKind = i.LoginKind;
    v.CheatNumber = i.CheatNumber;
    v.CheatCount = cheatCount;
    v.RegDate = regDate;
    v.PageNo = i.PageNo;
    v.MarketRank = i.MarketRank;
    v.IsDonationPage = i.IsDonationPage;
    return v;
}

TplPictureButton* PageButton(const QString& caption, const QString& hint, QWidget* parent) {
    auto* button = new TplPictureButton(TplPictureButton::Face::Plain, {}, caption, parent);
    // The width is the caption's natural width plus 16 pixels, and the height is fixed at 21.
    button->setFixedSize(button->sizeHint().width() + 16, 21);
    button->setToolTip(hint);
    return button;
}

} // namespace

void TplMemberPart::BuildInterestPage() {
    rpnInterest = new QWidget(Window.rpnNormal);
    rpnInterest->setObjectName(QStringLiteral("rpnInterest"));
    auto* column = new QVBoxLayout(rpnInterest);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("관심물품"), rpnInterest);
    title->setStyleSheet(QStringLiteral("color: #24426e; font-weight: bold; padding-left: 4px;"));
    rbbRefresh = PageButton(QStringLiteral("새로 고침"),
                            QStringLiteral("현재창의 내용을 새로 갱신하기"), rpnInterest);
    rbbRefresh->setObjectName(QStringLiteral("rbbRefresh"));
    rbbDelete = PageButton(QStringLiteral("삭제하기"), QStringLiteral("선택한 데이터를 삭제하기"),
                           rpnInterest);
    rbbDelete->setObjectName(QStringLiteral("rbbDelete"));
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(rbbRefresh);
    top->addWidget(rbbDelete);
    column->addLayout(top);

    InterestRows = new TplResultListModel(this);
    // The keyword column shows the keyword each item was kept under.
    InterestRows->ShowKeywordColumn();
    rlvInterest = new TplResultList(InterestRows, rpnInterest);
    rlvInterest->setObjectName(QStringLiteral("rlvInterest"));
    rlvInterest->AllowSeveralSelected();
    QHeaderView* head = rlvInterest->header();
    // The five widths go to consecutive sections starting at ColMarketName, so they follow the
    // model's column order.
    const int widths[] = {120, 102, 210, 82, 82}; // keyword, market, subject, price, date
    for (int i = 0; i < 5; ++i)
        head->resizeSection(TplResultListModel::ColMarketName + i, widths[i]);
    column->addWidget(rlvInterest, 1);
    // Registering the header, the page widget and the list lets the window and the search part
    // handle this page like their other result pages.
    Window.RegisterListHeader(PageInterest, head);
    Window.SetPageWidget(PageInterest, rpnInterest);
    Search.SetPageList(PageInterest, rlvInterest);
    // Starting from an empty table means InterestTable is set before any row is inserted.
    ClearInterestList();

    // The timer repeats; tmrRefreshTimer stops it at its first timeout.
    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(kRefreshPauseMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TplMemberPart::tmrRefreshTimer);
    connect(rbbRefresh, &QAbstractButton::clicked, this, &TplMemberPart::rbbRefreshClick);
    // The delete button shares its handler with the alarm page, and the current page decides what
    // gets deleted.
    connect(rbbDelete, &QAbstractButton::clicked, this, &TplMemberPart::mnuDeleteClick);
    connect(Window.rbbInterest, &QAbstractButton::clicked, this, &TplMemberPart::rbbInterestClick);
}

void TplMemberPart::ClearInterestList() {
    // A fresh table replaces the old one, and the model is left with no rows.
    InterestTable = std::make_shared<ResultTable>();
    InterestRows->SetRows(InterestTable, {}, {});
}

void TplMemberPart::ShowInterestRecords(const std::vector<member::InterestRecord>& records) {
    // Builds a new table and parallel lists of rows, items and keywords, one entry per record in
    // the same order, and hands them to the model together at the end.
    auto table = std::make_shared<ResultTable>();
    std::vector<ResultTable::Row> rows;
    std::vector<TplItemInfo> items;
    std::vector<std::string> keywords;
    for (const member::InterestRecord& r : records) {
        const TplItemInfo& i = r.Item;
        const std::string cheatCount = std::to_string(i.CheatCount);
        rows.push_back(table->Append(
            InterestRowValues(i, r.MarketName, r.Subject, r.PriceText, r.RegDate, cheatCount)));
        items.push_back(i);
        keywords.push_back(r.Keyword);
    }
    InterestTable = table;
    InterestRows->SetRows(std::move(table), std::move(rows), std::move(items), std::move(keywords));
}

bool TplMemberPart::LoadInterestItems(net::TplSocket& socket, const std::string& email) {
    // With no email there is no member to load for; this counts as success and the list is left as
    // it is.
    if (email.empty())
        return true;
    // The list is emptied and pending events are processed, so the empty list is drawn before the
    // blocking request.
    ClearInterestList();
    QCoreApplication::processEvents();
    member::InterestList list;
    bool read = false;
    RunWithBusyCursor([&] { read = member::RequestInterestItems(socket, email, list); });
    // A failed request leaves the list empty and returns false.
    if (!read)
        return false;
    ShowInterestRecords(list.Records);
    // A partial answer still shows the records that were read, and then tells the user the load
    // failed.
    if (!list.Complete)
        ShowMessageBox(&Window, QStringLiteral("관심물품을 불러오는데 실패하였습니다."));
    // The result follows the socket's error code, so a partial load without a socket error still
    // returns true.
    return socket.ErrorCode == 0;
}

void TplMemberPart::InsertInterestRow(const TplResultList& source, int row,
                                      const std::string& keyword) {
    // Copies a row of a result list to the top of the interest list without reloading it. The
    // texts are read from the source model and converted to CP949 for the row values.
    const TplResultListModel& from = *source.Model();
    const TplItemInfo* sourceItem = from.Item(row);
    // When the source row has no item, nothing is added.
    if (!sourceItem)
        return;
    TplItemInfo item;
    item.LinkID = sourceItem->LinkID;
    item.ItemURL = sourceItem->ItemURL;
    item.MarketRank = sourceItem->MarketRank;
    item.IsDonationPage = sourceItem->IsDonationPage;
    item.LoginKind = sourceItem->LoginKind;
    item.CheatNumber = sourceItem->CheatNumber;
    item.CheatCount = sourceItem->CheatCount;
    item.PageNo = 1;
    item.Price = 0; // sorts as no price until the list is loaded again
    const std::string market = ToCp949(from.MarketName(row));
    const std::string subject = ToCp949(from.Text(row, TplResultListModel::ColSubject));
    const std::string price = ToCp949(from.Text(row, TplResultListModel::ColPrice));
    const std::string date = ToCp949(from.Text(row, TplResultListModel::ColRegDate));
    const std::string cheatCount = std::to_string(item.CheatCount);
    const ResultTable::Row added =
        InterestTable->Append(InterestRowValues(item, market, subject, price, date, cheatCount));
    // Row 0 puts the new item first.
    InterestRows->InsertRow(0, added, std::move(item), keyword);
}

void TplMemberPart::mnuAddInterestClick() {
    // When not logged in, the user is told and offered the login; declining or failing stops the
    // add.
    if (!Session().LoggedIn) {
        ShowMessageBox(&Window,
                       QStringLiteral("관심물품 등록은 로그인을 하셔야 사용하실 수 있습니다."));
        if (!RequestLogin())
            return;
    }
    TplResultList* source = Search.rlvNormal;
    std::string keyword;
    // On the alarm page the row comes from the current list and the keyword from the selected
    // watch folder's caption. On other pages the row comes from the normal result list and the
    // keyword from the current search job, if there is one.
    if (Window.CurrentPage() == PageAlarm) {
        std::string caption;
        if (!Watch || !Watch->SelectedWatchCaption(caption)) {
            ShowMessageBox(&Window,
                           QStringLiteral("좌측 트리에서 등록하실 키워드 폴더를 선택하세요."));
            return;
        }
        source = Search.CurrentList();
        keyword = member::KeywordOfWatchCaption(caption);
    } else if (const auto job = Search.CurrentJob()) {
        keyword = job->Conditions.Keyword;
    }
    const int row = source->SelectedRow();
    const TplItemInfo* item = source->Model()->Item(row);
    // When the selected row holds no item, no request is sent.
    if (!item)
        return;

    net::TplSocket& socket = *Window.Socket;
    const std::string server = Session().ServerAddress;
    const std::string request =
        member::InterestAddRequest(Session().MemberEmail, item->LinkID, keyword);
    std::string reply;
    RunWithBusyCursor([&] { member::ConnectAndExchange(socket, server, request, reply); });
    // The reply is decoded even when the exchange failed, and the socket's error is reported after
    // every outcome. Added inserts the row directly and switches to the interest page.
    switch (member::DecodeInterestAddReply(reply)) {
    case member::InterestAddStatus::Added:
        InsertInterestRow(*source, row, keyword);
        rbbInterestClick();
        break;
    case member::InterestAddStatus::AlreadyKept:
        rbbInterestClick();
        ShowMessageBox(&Window, QStringLiteral("이미 등록된 물품입니다."));
        break;
    case member::InterestAddStatus::Refused:
        ShowMessageBox(&Window, QStringLiteral("관심물품 등록 오류입니다."));
        break;
    }
    ReportError(socket);
}

void TplMemberPart::mnuDeleteClick() {
    // A login is needed to delete on either page.
    if (!Session().LoggedIn && !RequestLogin())
        return;
    if (Window.CurrentPage() == PageAlarm) {
        if (Watch)
            Watch->DeleteWatchResults();
    } else if (Window.CurrentPage() == PageInterest) {
        DeleteInterestRows();
    }
}

void TplMemberPart::DeleteInterestRows() {
    const std::vector<int> selected = rlvInterest->SelectedRows();
    if (selected.empty() ||
        ShowMessageBox(&Window, QStringLiteral("선택하신 물품(들)을 삭제하시겠습니까?"),
                       kProgramTitle, true) != TplDialog::ResultOk)
        return;
    std::vector<std::string> linkIds; // none: every item
    // When every row is selected, no IDs are sent. For example, 3 rows selected out of 3 sends
    // none, while 2 out of 3 sends those two IDs.
    if (static_cast<int>(selected.size()) < InterestRows->rowCount())
        for (int row : selected)
            linkIds.push_back(InterestRows->Item(row)->LinkID);
    net::TplSocket& socket = *Window.Socket;
    const std::string server = Session().ServerAddress;
    const std::string request = member::InterestDeleteRequest(Session().MemberEmail, linkIds);
    std::string reply;
    RunWithBusyCursor([&] { member::ConnectAndExchange(socket, server, request, reply); });
    // Only the reply "0" removes the selected rows here; the list is not reloaded from the server.
    if (reply == "0")
        InterestRows->RemoveRows(selected);
    else
        ShowMessageBox(&Window, QStringLiteral("관심물품 삭제 오류입니다."));
    ReportError(socket);
}

void TplMemberPart::rbbInterestClick() {
    // Declining the login sends the window back to the normal page.
    if (!Session().LoggedIn && !RequestLogin()) {
        Window.rbbNormalClick();
        return;
    }
    Window.SwitchPage(PageInterest);
}

void TplMemberPart::rbbRefreshClick() {
    rbbRefresh->setEnabled(false);
    // On other pages the button only pauses: it stays disabled for a second when a search job
    // exists, and is enabled again at once otherwise.
    if (Window.CurrentPage() != PageInterest) {
        if (Search.CurrentJob())
            tmrRefresh->start();
        else
            rbbRefresh->setEnabled(true);
        return;
    }
    net::TplSocket& socket = *Window.Socket;
    const std::string server = Session().ServerAddress;
    bool connected = false;
    RunWithBusyCursor([&] { connected = member::ConnectMember(socket, server); });
    int failure = socket.ErrorCode;
    if (connected) {
        // CL06 follows the load whatever the load met; the load's error is
        // the one to tell.
        LoadInterestItems(socket, Session().MemberEmail);
        failure = socket.ErrorCode;
        RunWithBusyCursor([&] { SendCL06(socket); });
        if (failure == 0)
            failure = socket.ErrorCode;
    }
    rbbRefresh->setEnabled(true);
    // A failed connect reports the connect's error; otherwise the first error met, from the load
    // or from CL06, is reported.
    if (failure != 0)
        Window.WMServerError(failure);
}

void TplMemberPart::tmrRefreshTimer() {
    // Stopping the timer means the button is enabled once, one pause after the press.
    tmrRefresh->stop();
    rbbRefresh->setEnabled(true);
}

void TplMemberPart::mnuSelectAllClick() {
    // Selects every row of the interest list, whichever page is showing.
    rlvInterest->selectAll();
}

} // namespace pelorin::ui
