#pragma once

#include "core/common/OwnerThreadLink.h"
#include "core/search/ClusterFacts.h"
#include "core/watch/AlarmSearchList.h"
#include "core/watch/TplAlarmSearchThread.h"
#include "core/watch/WatchReplies.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/WindowParts.h"
#include "ui/watch/WatchAlerts.h"

#include <QObject>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QMenu;
class QTimer;

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::ui {

class TplMainChrome;
class TplPictureButton;
class TplResultList;
class TplResultListModel;
class TfrmPopup;

// A cluster as the alarm popup adds it: its cluster line, then the seller
// line when the market tells the seller; empty when there is nothing to say.
QString AlarmClusterText(const search::ListingCluster& cluster);

// Kinds of node of the watch tree, told apart by their image index.
enum AlarmNodeImage { IMG_GROUP = 0, IMG_ENTRY = 1, IMG_ROOT = 2 };

// A node of rtvAlarm: a group carries its TplGroupInfo (none while unsaved),
// an entry its TplAlarmSearch (owned by the watch list).
class TplAlarmNode : public QTreeWidgetItem {
public:
    explicit TplAlarmNode(int image);
    int ImageIndex;
    std::unique_ptr<watch::TplGroupInfo> Group;
    watch::TplAlarmSearch* Entry = nullptr;
};

// rtvAlarm: in-place label editing and drag and drop within itself, handed
// to the part's handlers.
class TplAlarmTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TplAlarmTree(QWidget* parent);
    TplAlarmNode* Node(QTreeWidgetItem* item) const { return static_cast<TplAlarmNode*>(item); }
    TplAlarmNode* Root() const;
    int NodeCount() const;                                     // every node, the root included
    std::function<bool(TplAlarmNode*)> CanDrag;                // rtvAlarmDragOver
    std::function<void(TplAlarmNode*, TplAlarmNode*)> Dropped; // rtvAlarmDragDrop (D, T)

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The market watch in the main window: the tree of groups and entries, the
// watch result list, scanning with tmrAlarm and its switch in the status bar,
// the alarm popup and sound, the tip dialog and the tree editing. It adds
// its list and row-menu item to the search part's.
class TplWatchPart : public QObject,
                     public watch::WatchOwner,
                     public WindowPart,
                     public MemberData,
                     public WatchSelection,
                     public SearchStartSteps {
    Q_OBJECT
public:
    TplWatchPart(TplMainChrome& window, TplSearchPart& search);
    ~TplWatchPart() override;
    static TplWatchPart* Of(const TplMainChrome& window);

    TplMainChrome& Window;
    std::shared_ptr<watch::TplAlarmSearchList> List;

    TplAlarmTree* rtvAlarm;
    TplAlarmNode* OthersGroupNode = nullptr;
    TplResultListModel* AlarmRows;
    TplResultList* rlvAlarm;
    TplPictureButton* rbbAddAlarm = nullptr;
    QTimer* tmrAlarm;
    QMenu* pumAlarm;
    QAction* mnuAlarmState;
    QMenu* pumTree;
    QAction* mnuAddGroup;
    QAction* mnuRenameGroup;
    QAction* mnuDeleteGroup;
    QAction* mnuDeleteItem;
    QAction* mnuAlerts;
    QMenu* pumAlarmItem; // the watch list's row menu

    static constexpr int SCAN_PERIOD_MS = 10000;
    int ScanPeriodMs = SCAN_PERIOD_MS; // tests shorten it
    bool IsWatchOn = false;
    int GroupEditMode = 1;
    // Scan workers running; a tick while one runs starts none.
    int ScansRunning = 0;

    // --- The member session: the watch list emptied, then the groups and
    // entries loaded first on its connection; afterwards market watch is
    // switched on, or one scan runs (AutoStart).
    void ClearMemberData() override;
    bool LoadMemberData(net::TplSocket& socket) override;
    void MemberDataLoaded() override;
    void LoggedOut() override;
    void NormalSearchStarted() override { ShowWatchTip(); }

    // --- Loading (StartMemberSession, on its connected socket).
    bool LoadWatchGroups(net::TplSocket& socket, const std::string& memberId);
    bool LoadWatchEntries(net::TplSocket& socket, const std::string& email);
    // The tree built from decoded replies (what the loads do after their
    // exchange); exchanged false leaves the tree empty.
    void ApplyWatchGroups(const watch::WatchGroupsReply& reply, bool exchanged);
    void ApplyWatchEntries(const watch::WatchEntriesReply& reply);
    void ClearWatchTree(); // the tree as before the first load
    TplAlarmNode* FindGroupNode(const std::string& groupId) const;

    // --- Adding and showing.
    void rbbAddAlarmClick();
    void mnuAddAlarmClick() { rbbAddAlarmClick(); }
    // Steps 6.1 to 6.5 of the add command: the entry under "기타", selected,
    // and its registration worker started.
    void AddWatchEntry(const TplSearchInfo& conditions);
    void WatchRegistrationFailed(watch::TplAlarmSearch& entry, int errorCode,
                                 const std::string& errorText) override;
    void rtvAlarmChange();
    void ShowListCount(); // rfsState: the rows of rlvAlarm
    void ShowWatchTip();

    // --- Scanning.
    bool SetWatchState(bool on);
    void tmrAlarmTimer();
    void mnuAlarmStateClick();
    void rbbAlarmClick();
    void WMShowWatchResults();
    void WMWatchResults(int rows) override;
    void RaiseWatchAlarm(int rowCount) override;
    // Asks in the background for the clusters of the rowCount rows just
    // collected; the list shows them, and the popup (text) adds the newest
    // listing's cluster line and seller line while it shows.
    void FetchAlarmClusters(int rowCount, const QPointer<TfrmPopup>& popup, const QString& text);
    void NotifyWatchFinished(bool scan) override;
    void WMWatchFinished(bool scan);
    void StartScan();
    // Popups raised so far (for tests).
    int PopupsRaised = 0;
    QString LastAlarmText;

    // --- Tree editing.
    void mnuAddGroupClick();
    void mnuRenameGroupClick();
    void mnuDeleteGroupClick();
    void mnuDeleteItemClick();
    // The selected watch's alert settings (FA02); the ones set in this
    // session show when the dialog opens again.
    void mnuAlertsClick();
    std::map<int, TplWatchAlerts> AlertsByWatch; // by WatchID
    // Shows the items that fit the selected node; false when none does.
    bool pumTreePopup();
    bool rtvAlarmEditing(TplAlarmNode* node) const;
    // S is the edited text; returns false when the edit was rejected.
    bool rtvAlarmEdited(TplAlarmNode* node, QString& s);
    // Esc: nothing is sent; a group still unsaved goes away without a word.
    void rtvAlarmEditCancelled(TplAlarmNode* node);
    bool rtvAlarmDragOver(TplAlarmNode* dragged) const;
    void rtvAlarmDragDrop(TplAlarmNode* dragged, TplAlarmNode* target);
    void RenumberGroups();
    void StartLabelEdit(TplAlarmNode* node);

    // The shared delete command on the watch page.
    void DeleteWatchResults() override;
    bool SelectedWatchCaption(std::string& caption) const override;

    // The caption of an entry node or the root with a count.
    static QString CountCaption(const std::string& keyword, int count);
    static QString Thousands(std::int64_t n); // "#,##0"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTree();
    void BuildList();
    void BuildSwitch();
    void Connect();
    void SetSwitchLooks(int state); // 0 off, 1 on, 2 start
    bool LoggedInOrAsk();
    TplAlarmNode* AddEntryNode(TplAlarmNode* group, watch::TplAlarmSearch* entry);
    void RemoveEntryNodes(TplAlarmNode* group);
    // Runs an exchange on the window's connection off the window thread with
    // the busy cursor; reports a connection error afterwards.
    bool WindowExchange(const std::function<bool(net::TplSocket&)>& exchange);
    // A watch's alert settings as the server keeps them (FA00).
    TplWatchAlerts StoredAlerts(int watchId);
    void StartWorker(int entryIndex);
    // An exchange of a session step: off the window thread with the busy
    // cursor when called on it.
    void OffWindowThread(const std::function<void()>& exchange);
    void OnWindowThread(const std::function<void()>& step);
    TplSearchPart* Search() const { return &SearchSide; }

    TplSearchPart& SearchSide;

    bool Editing = false;
    QString EditBefore;
    OwnerThread Thread; // last: detaches the workers first
};

} // namespace pelorin::ui
