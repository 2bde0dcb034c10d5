#pragma once

#include "core/common/ResultTable.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/WindowParts.h"

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QTimer;
class QWidget;

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::member {
struct InterestRecord;
}

namespace pelorin::ui {

class TplMainChrome;
class TplPictureButton;
class TplResultList;
class TplResultListModel;

// The member side of the main window: the automatic login, the account
// dialog, the member session (StartMemberSession) and what logging out
// drops; the interest page (rlvInterest) with its refresh and delete
// buttons; the row-menu items for interest items, the two market lists,
// select all and delete; and the assigned-market search box. It extends the
// search part's lists and row menu; with a watch part, the delete command
// and the interest items added from the watch page reach its selection.
class TplMemberPart : public QObject,
                      public WindowPart,
                      public MemberData,
                      public AccountCommands,
                      public SearchStartSteps {
    Q_OBJECT
public:
    TplMemberPart(TplMainChrome& window, TplSearchPart& search, WatchSelection* watch);
    ~TplMemberPart() override;

    static TplMemberPart* Of(const TplMainChrome& window);

    TplMainChrome& Window;
    TplSearchPart& Search;
    WatchSelection* Watch;

    // --- Interest page.
    QWidget* rpnInterest;
    TplResultListModel* InterestRows;
    TplResultList* rlvInterest;
    TplPictureButton* rbbRefresh;
    TplPictureButton* rbbDelete;
    QTimer* tmrRefresh;

    // --- Row-menu items.
    QAction* mnuAddInterest;
    QAction* mnuAssignedMarket;
    QAction* mnuExceptMarket;
    QAction* mnuSelectAll;
    QAction* mnuDelete;
    QString SelectedMarketName;

    // --- Session.
    // The first tick's automatic login on the window's socket (which keeps
    // the error of a failed exchange for the tick to report).
    void AutoLogin(net::TplSocket& socket) override;
    bool ShowAccountDialog(int mode) override;
    // The member buttons, then every member-data part of the window emptied
    // and loaded on one connection, in order.
    void StartMemberSession() override;
    void LoggedOut() override;
    // The interest items, after the parts listed before this one.
    bool LoadMemberData(net::TplSocket& socket) override;
    bool BeforeSearch() override { return CheckAssignedMarketSearch(); }
    // rbbLoginClick with Tag 0; true when a member is logged in afterwards.
    bool RequestLogin();
    void rcbAssignedMarketClick(bool checked);
    // Before a search: an assigned-market search needs a member.
    bool CheckAssignedMarketSearch();

    // --- Interest items.
    // IL00 on a connected socket into rlvInterest; false when the exchange
    // failed (the socket holds the error).
    bool LoadInterestItems(net::TplSocket& socket, const std::string& email);
    void mnuAddInterestClick();
    void mnuDeleteClick();
    void rbbInterestClick();
    void rbbRefreshClick();
    void tmrRefreshTimer();
    void mnuSelectAllClick();

    // --- Markets.
    void mnuAssignedMarketClick();
    void mnuExceptMarketClick();

private:
    void BuildInterestPage();
    void AddMenuItems();
    void ShowInterestRecords(const std::vector<member::InterestRecord>& records);
    void ClearInterestList();
    void InsertInterestRow(const TplResultList& source, int row, const std::string& keyword);
    void DeleteInterestRows();
    void AddMarket(bool assign);
    void ReportError(const net::TplSocket& socket);

    // The rows of rlvInterest (shared with its model): IL00's records, then
    // the items added since.
    std::shared_ptr<ResultTable> InterestTable;
};

} // namespace pelorin::ui
