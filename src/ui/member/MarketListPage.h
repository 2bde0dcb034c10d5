#pragma once

// The options dialog's two market pages, each a self-contained widget: the
// member's list of markets (rlbAssignedMarket, rlbExceptMarket), "전체 선택"
// and "장터 삭제". The member part gives them to the options dialog
// (ConfigSeams), which puts them into its group boxes; each time a page is
// shown while its list is not loaded, it loads it (LoadAssignedMarkets /
// LoadExceptedMarkets; without a member it asks for a login first).
//
//   auto* page = new TplAssignedMarketPage(window, &dialogSocket, groupBox);
//
// The page talks over the socket it is given (the dialog's own connection),
// or over one of its own when given none; failed requests are reported to
// the main window (WMServerError). A page is loaded at most once while it
// lives, and again after a failed load.

#include "core/member/Markets.h"

#include <QWidget>
#include <memory>
#include <vector>

class QListWidget;

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::ui {

class TplMainChrome;
class TplPictureButton;

class TplMarketListPage : public QWidget {
    Q_OBJECT
public:
    // window: the main window (its login and its error reports); may be null
    // in tests, which then ask no login.
    TplMarketListPage(member::MarketList list, TplMainChrome* window, net::TplSocket* socket,
                      QWidget* parent);
    ~TplMarketListPage() override;

    const member::MarketList List;
    QListWidget* rlbMarket;
    TplPictureButton* rbtSelectAll;
    TplPictureButton* rbtDelete;
    bool Loaded = false;
    bool Loading = false; // a load is under way (it may ask for a login)

    // LoadAssignedMarkets / LoadExceptedMarkets: false only when the member
    // declined to log in.
    bool LoadMarkets();
    void rbtDeleteClick();
    void rbtSelectAllClick();

    // The market identifiers of the lines, in list order.
    std::vector<int> MarketIds() const;
    int MarketId(int line) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    net::TplSocket& Socket();

    TplMainChrome* Window;
    net::TplSocket* GivenSocket;
    std::unique_ptr<net::TplSocket> OwnSocket;
};

// "지정검색 장터 설정": the assigned markets (IM00, IM06).
class TplAssignedMarketPage : public TplMarketListPage {
    Q_OBJECT
public:
    TplAssignedMarketPage(TplMainChrome* window, net::TplSocket* socket, QWidget* parent);
    QListWidget* rlbAssignedMarket;
    bool LoadAssignedMarkets() { return LoadMarkets(); }
    void rbtDeleteAssignedMarketClick() { rbtDeleteClick(); }
    void rbtSelectAllAssignedMarketClick() { rbtSelectAllClick(); }
};

// "검색제외 장터 설정": the excluded markets (DM08 operations 0 and 6).
class TplExceptMarketPage : public TplMarketListPage {
    Q_OBJECT
public:
    TplExceptMarketPage(TplMainChrome* window, net::TplSocket* socket, QWidget* parent);
    QListWidget* rlbExceptMarket;
    bool LoadExceptedMarkets() { return LoadMarkets(); }
    void rbtDeleteExceptMarketClick() { rbtDeleteClick(); }
    void rbtSelectAllExceptMarketClick() { rbtSelectAllClick(); }
};

} // namespace pelorin::ui
