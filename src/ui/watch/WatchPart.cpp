/*
 * Runs the market-watch side of the main window: the tree of groups and entries (TplAlarmTree of
 * TplAlarmNode), the filtered watch result list, the status-bar switch, and loading and adding
 * watches. The part stores itself as a property of the window so Of can find it. A member session
 * calls ClearMemberData, then LoadMemberData, where each load runs its exchange off the window
 * thread and applies the reply on it while the caller waits, then MemberDataLoaded. Entry nodes
 * point at entries owned by List. Selecting a node refills the result list, filtered by the
 * entry's WatchID.
 */
#include "ui/watch/WatchPart.h"

#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/common/SettingsTable.h"
#include "core/net/TplSocket.h"
#include "core/search/SearchConditions.h"
#include "core/watch/WatchRequests.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/ServerErrors.h"
#include "ui/shell/Session.h"
#include "ui/watch/AlarmMsg.h"
#include "ui/watch/AlarmSound.h"
#include "ui/watch/Popup.h"
#include "ui/watch/WatchResources.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelorin::ui {

namespace st = settings;

namespace {

// Name of the window property that holds this part; Of reads it back.
const char* const kPartProperty = "pelorin.watchPart";

} // namespace

// FormatThousands yields a CP949 string, converted here; for example 1234567 becomes "1,234,567".
QString TplWatchPart::Thousands(std::int64_t n) {
    return FromCp949(search::FormatThousands(n));
}

// --- Nodes and the tree

TplAlarmNode::TplAlarmNode(int image) : ImageIndex(image) {
    // Indexed by the image kind (IMG_GROUP 0, IMG_ENTRY 1, IMG_ROOT 2), so only those three values
    // are valid.
    static const char* const pictures[] = {"group.svg", "entry.svg", "root.svg"};
    setIcon(0, WatchPicture(QString::fromLatin1(pictures[image])));
    // The root can be neither dragged nor edited; groups can be dragged, renamed and dropped onto;
    // entries can only be dragged.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (image != IMG_ROOT)
        flags |= Qt::ItemIsDragEnabled;
    if (image == IMG_GROUP)
        flags |= Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
    setFlags(flags);
}

TplAlarmTree::TplAlarmTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(19);
    setRootIsDecorated(false);
    setItemsExpandable(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    // No click or key opens a label editor; editing is opened only from code.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setStyleSheet(
        QStringLiteral("QTreeWidget { color: rgb(121,121,121); font-size: 12px; }"
                       "QTreeWidget::item:selected:!active { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));
}

// Null when the tree is empty, as after clear() or a failed group load.
TplAlarmNode* TplAlarmTree::Root() const {
    return topLevelItemCount() > 0 ? Node(topLevelItem(0)) : nullptr;
}

int TplAlarmTree::NodeCount() const {
    int n = 0;
    // The iterator walks every item depth-first; const_cast is needed because it takes a non-const
    // tree.
    for (QTreeWidgetItemIterator it(const_cast<TplAlarmTree*>(this)); *it; ++it)
        ++n;
    return n;
}

// A drag starts only when a CanDrag handler is set and accepts the current item; otherwise nothing
// happens.
void TplAlarmTree::startDrag(Qt::DropActions actions) {
    TplAlarmNode* dragged = currentItem() ? Node(currentItem()) : nullptr;
    if (dragged && CanDrag && CanDrag(dragged))
        QTreeWidget::startDrag(actions);
}

void TplAlarmTree::dragMoveEvent(QDragMoveEvent* event) {
    // The base call runs first so it can place the drop indicator; its accept decision is then
    // replaced by the part's own check.
    QTreeWidget::dragMoveEvent(event);
    TplAlarmNode* dragged = currentItem() ? Node(currentItem()) : nullptr;
    // Drags from other widgets, with no current item, or refused by CanDrag are ignored.
    if (event->source() != this || !dragged || !CanDrag || !CanDrag(dragged))
        event->ignore();
    else
        event->acceptProposedAction();
}

void TplAlarmTree::dropEvent(QDropEvent* event) {
    TplAlarmNode* dragged = currentItem() ? Node(currentItem()) : nullptr;
    QTreeWidgetItem* under = itemAt(event->position().toPoint());
    // The base dropEvent is not called. IgnoreAction also stops the InternalMove drag from
    // removing the item when the drag ends.
    event->setDropAction(Qt::IgnoreAction); // the handler moves the node itself
    event->accept();
    // A drop on empty space (no item under the point) changes nothing.
    if (dragged && under && Dropped)
        Dropped(dragged, Node(under));
}

// --- The part

TplWatchPart::TplWatchPart(TplMainChrome& window, TplSearchPart& search)
    : QObject(&window), Window(window), List(std::make_shared<watch::TplAlarmSearchList>()),
      SearchSide(search) {
    // Stored first, so Of can find this part from the window.
    window.setProperty(kPartProperty, QVariant::fromValue<QObject*>(this));
    BuildTree();
    BuildList();
    BuildSwitch();
    // Connect needs the widgets built by the three steps above, so it comes after them.
    Connect();
    // Starts with the root and a placeholder "기타" group until the member's groups load.
    ClearWatchTree();
}

TplWatchPart::~TplWatchPart() = default;

TplWatchPart* TplWatchPart::Of(const TplMainChrome& window) {
    // A window without the property yields a null QObject*, so Of returns null.
    return static_cast<TplWatchPart*>(window.property(kPartProperty).value<QObject*>());
}

// For example, keyword "abc" with count 1234 gives "abc(1,234)".
QString TplWatchPart::CountCaption(const std::string& keyword, int count) {
    return FromCp949(keyword) + QLatin1Char('(') + Thousands(count) + QLatin1Char(')');
}

void TplWatchPart::BuildTree() {
    auto* box = new QVBoxLayout(Window.rpnAlarmTree);
    box->setContentsMargins(3, 0, 0, 0);
    rtvAlarm = new TplAlarmTree(Window.rpnAlarmTree);
    rtvAlarm->setObjectName(QStringLiteral("rtvAlarm"));
    box->addWidget(rtvAlarm);
    pumTree = new QMenu(rtvAlarm);
    mnuAddGroup = pumTree->addAction(QStringLiteral("그룹 추가(&A)"));
    mnuRenameGroup = pumTree->addAction(QStringLiteral("그룹 이름 변경(&R)"));
    mnuDeleteGroup = pumTree->addAction(QStringLiteral("그룹 삭제(&D)"));
    mnuDeleteItem = pumTree->addAction(QStringLiteral("아이템 삭제(&D)"));
    mnuAlerts = pumTree->addAction(QStringLiteral("알림 설정(&N)..."));
    // Drag checks and drops from the tree are routed to the part's own handlers.
    rtvAlarm->CanDrag = [this](TplAlarmNode* n) { return rtvAlarmDragOver(n); };
    rtvAlarm->Dropped = [this](TplAlarmNode* d, TplAlarmNode* t) { rtvAlarmDragDrop(d, t); };
}

void TplWatchPart::BuildList() {
    AlarmRows = new TplResultListModel(this);
    auto* page = new QWidget(&Window);
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    rlvAlarm = new TplResultList(AlarmRows, page);
    rlvAlarm->setObjectName(QStringLiteral("rlvAlarm"));
    rlvAlarm->AllowSeveralSelected();
    box->addWidget(rlvAlarm);
    // The model shows List->Results, the table the watch scans fill.
    AlarmRows->SetTable(List->Results);
    Window.SetPageWidget(PageAlarm, page);
    Window.RegisterListHeader(1, rlvAlarm->header());
    pumAlarmItem = new QMenu(rlvAlarm);

    // The add-watch button at the right of the result tabs.
    if (auto* line = qobject_cast<QHBoxLayout*>(Window.rpnSearchTab->layout())) {
        rbbAddAlarm = new TplPictureButton(TplPictureButton::Face::Flat,
                                           WatchPicture(QStringLiteral("add_alarm.svg")), {},
                                           Window.rpnSearchTab);
        rbbAddAlarm->setObjectName(QStringLiteral("rbbAddAlarm"));
        rbbAddAlarm->setFixedSize(20, 20);
        rbbAddAlarm->setToolTip(QStringLiteral("장터감시 등록하기"));
        rbbAddAlarm->setFocusPolicy(Qt::TabFocus); // an action of the search page
        // Placed after the first widget of the tab line, or first when the line is empty.
        line->insertWidget(line->count() > 0 ? 1 : 0, rbbAddAlarm);
    }
}

void TplWatchPart::BuildSwitch() {
    tmrAlarm = new QTimer(this);
    // The timer gets its interval here but is not started.
    tmrAlarm->setInterval(10);
    pumAlarm = new QMenu(Window.rmbAlarmState);
    mnuAlarmState = pumAlarm->addAction(QStringLiteral("장터감시 켜기"));
    Window.rmbAlarmState->setMenu(pumAlarm);
    // State 2 is the start look: "Off" text in the third colour.
    SetSwitchLooks(2);
}

void TplWatchPart::Connect() {
    connect(tmrAlarm, &QTimer::timeout, this, &TplWatchPart::tmrAlarmTimer);
    connect(mnuAlarmState, &QAction::triggered, this, &TplWatchPart::mnuAlarmStateClick);
    connect(Window.rbbAlarm, &QAbstractButton::clicked, this, &TplWatchPart::rbbAlarmClick);
    Window.rfsAlarmCount->installEventFilter(this);
    if (rbbAddAlarm)
        connect(rbbAddAlarm, &QAbstractButton::clicked, this, &TplWatchPart::rbbAddAlarmClick);
    // While Editing is set (tree building, label editing), selection changes do not refill the
    // list.
    connect(rtvAlarm, &QTreeWidget::currentItemChanged, this, [this] {
        if (!Editing)
            rtvAlarmChange();
    });
    connect(rtvAlarm, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) {
        // A press resets the edit mode and makes the pressed item current; if that changes the
        // current item, currentItemChanged runs rtvAlarmChange.
        GroupEditMode = 1; // rtvAlarmClick
        rtvAlarm->setCurrentItem(item);
    });
    connect(rtvAlarm, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = rtvAlarm->itemAt(pos))
            rtvAlarm->setCurrentItem(item);
        // A menu without items would open as an empty popup that the window
        // system never maps, yet it takes the pointer and keyboard grab and
        // keeps the next menus from being drawn.
        if (pumTreePopup())
            pumTree->popup(rtvAlarm->viewport()->mapToGlobal(pos));
    });
    // When an editor closes, Esc cancels. Any other close passes the label text, already written
    // into the node, to rtvAlarmEdited.
    connect(rtvAlarm->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                auto* node =
                    rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
                // Edits the part did not start, or closes with no current node, are left alone.
                if (!node || !Editing)
                    return;
                // Cleared before either handler runs, so selection changes they make are handled
                // again.
                Editing = false;
                if (hint == QAbstractItemDelegate::RevertModelCache) { // Esc
                    rtvAlarmEditCancelled(node);
                    return;
                }
                QString s = node->text(0);
                rtvAlarmEdited(node, s);
            });
    connect(mnuAddGroup, &QAction::triggered, this, &TplWatchPart::mnuAddGroupClick);
    connect(mnuRenameGroup, &QAction::triggered, this, &TplWatchPart::mnuRenameGroupClick);
    connect(mnuDeleteGroup, &QAction::triggered, this, &TplWatchPart::mnuDeleteGroupClick);
    connect(mnuDeleteItem, &QAction::triggered, this, &TplWatchPart::mnuDeleteItemClick);
    connect(mnuAlerts, &QAction::triggered, this, &TplWatchPart::mnuAlertsClick);
    TplSearchPart* search = Search();
    search->SetPageList(PageAlarm, rlvAlarm);
    search->AddRowMenuItem(
        RowMenuSection::Keep, QStringLiteral("장터감시 등록(&W)"),
        [](QAction* item, const TplRowMenuContext& context) {
            // Shown only on the normal search page, and only with a row under the menu.
            item->setVisible(context.Page == PageNormal && context.Row >= 0);
        },
        [this] { mnuAddAlarmClick(); });
    // Registers this part for NormalSearchStarted, which shows the watch tip.
    search->AddStartSteps(this);
    // Back on the watch page the state field shows the selected node's rows
    // again (the search part has just cleared the tab's text).
    connect(&Window, &TplMainChrome::pageSwitched, this, [this](int page) {
        const TplAlarmNode* node =
            rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
        // Group nodes show no count, so the state field stays as the search part left it.
        if (page == PageAlarm && node && node->ImageIndex != IMG_GROUP)
            ShowListCount();
    });
}

void TplWatchPart::ShowListCount() {
    // For example, 1500 rows shows "1,500건이 검색되었습니다.".
    Window.rfsState->setText(Thousands(AlarmRows->rowCount()) +
                             QStringLiteral("건이 검색되었습니다."));
}

// False when no node is selected. An entry's caption includes its count suffix, such as "abc(3)",
// converted to CP949.
bool TplWatchPart::SelectedWatchCaption(std::string& caption) const {
    QTreeWidgetItem* node = rtvAlarm->currentItem();
    if (!node)
        return false;
    caption = ToCp949(node->text(0));
    return true;
}

void TplWatchPart::ClearMemberData() {
    // After the removal the model is pointed at List->Results again.
    List->RemoveWatch(-1);
    AlarmRows->SetTable(List->Results);
}

bool TplWatchPart::LoadMemberData(net::TplSocket& socket) {
    // Both loads go out whatever the first met; the socket keeps the first
    // failure's code for the session to report.
    const bool groups = LoadWatchGroups(socket, Session().MemberID);
    // Saved because the entries load may overwrite ErrorCode. For example, groups failing with 5
    // and entries with 7 leaves 5; when the groups load succeeded (0), the entries' code stands.
    const int groupsError = socket.ErrorCode;
    const bool entries = LoadWatchEntries(socket, Session().MemberEmail);
    if (groupsError != 0)
        socket.ErrorCode = groupsError;
    // True only when both loads succeeded.
    return groups && entries;
}

void TplWatchPart::MemberDataLoaded() {
    // With AutoStart 1 the switch is toggled on, but only if watch is off; any other value runs a
    // single scan without switching it on.
    if (st::AutoStart.Read() == 1) {
        if (!IsWatchOn)
            mnuAlarmStateClick();
    } else {
        StartScan();
    }
}

void TplWatchPart::LoggedOut() {
    // Stopped first so no tick starts a scan while the session is being torn down.
    tmrAlarm->stop();
    if (IsWatchOn)
        mnuAlarmStateClick();
    List->RemoveWatch(-1);
    AlarmRows->SetTable(List->Results);
    rtvAlarm->clear();
    // clear() deleted the node this pointed at, so it is reset; the tree now has no root.
    OthersGroupNode = nullptr;
}

bool TplWatchPart::eventFilter(QObject* watched, QEvent* event) {
    // A release on the count field acts as the watch button. The event still goes to the base
    // filter, so it is not consumed.
    if (watched == Window.rfsAlarmCount && event->type() == QEvent::MouseButtonRelease)
        rbbAlarmClick(); // rfsAlarmCountClick
    return QObject::eventFilter(watched, event);
}

// Only 1 shows the "On" texts and the orange colour; 0 is grey, and 2 or any other value is the
// second grey with the "Off" texts.
void TplWatchPart::SetSwitchLooks(int state) {
    const bool on = state == 1;
    mnuAlarmState->setText(on ? QStringLiteral("장터감시 끄기") : QStringLiteral("장터감시 켜기"));
    Window.rmbAlarmState->setText(on ? QStringLiteral("장터감시 On")
                                     : QStringLiteral("장터감시 Off"));
    const QColor colour = on           ? QColor(243, 100, 34)
                          : state == 0 ? QColor(121, 121, 121)
                                       : QColor(114, 114, 114);
    Window.rmbAlarmState->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; }").arg(colour.name()));
}

// --- Loading

void TplWatchPart::OffWindowThread(const std::function<void()>& exchange) {
    // Called from another thread, the exchange runs directly with no cursor change.
    if (QThread::currentThread() == thread())
        RunWithBusyCursor(exchange);
    else
        exchange();
}

// Unlike a loaded tree, the placeholder "기타" has no Group info and OthersGroupNode stays null, so
// entries are added neither by loading nor by the add command.
void TplWatchPart::ClearWatchTree() {
    rtvAlarm->clear();
    auto* root = new TplAlarmNode(IMG_ROOT);
    root->setText(0, QStringLiteral("전체 보기"));
    rtvAlarm->addTopLevelItem(root);
    auto* others = new TplAlarmNode(IMG_GROUP);
    others->setText(0, QStringLiteral("기타"));
    root->addChild(others);
    root->setExpanded(true);
    OthersGroupNode = nullptr; // not a loaded group: receives nothing
}

bool TplWatchPart::LoadWatchGroups(net::TplSocket& socket, const std::string& memberId) {
    watch::WatchGroupsReply reply;
    bool ok = false;
    OffWindowThread([&] { ok = watch::LoadWatchGroups(socket, memberId, reply); });
    // Counts as exchanged only when the socket reports no error and the loader succeeded. The
    // reply is applied either way, and a failure leaves the tree empty.
    const bool exchanged = socket.ErrorCode == 0 && ok;
    // The lambdas capture locals by reference; this is sound because OnWindowThread returns only
    // after the step has run.
    OnWindowThread([&] { ApplyWatchGroups(reply, exchanged); });
    return exchanged;
}

bool TplWatchPart::LoadWatchEntries(net::TplSocket& socket, const std::string& email) {
    watch::WatchEntriesReply reply;
    bool ok = false;
    OffWindowThread([&] { ok = watch::LoadWatchEntries(socket, email, reply); });
    // Entries are applied even when the load failed, so any records decoded before the failure are
    // still added.
    OnWindowThread([&] { ApplyWatchEntries(reply); });
    return ok;
}

void TplWatchPart::OnWindowThread(const std::function<void()>& step) {
    if (QThread::currentThread() == thread())
        step();
    else
        QMetaObject::invokeMethod(this, step, Qt::BlockingQueuedConnection);
}

void TplWatchPart::ApplyWatchGroups(const watch::WatchGroupsReply& reply, bool exchanged) {
    rtvAlarm->setUpdatesEnabled(false);
    Editing = true; // no selection handling while building
    // clear() would otherwise fire currentItemChanged into rtvAlarmChange; the Editing flag above
    // suppresses that.
    rtvAlarm->clear();
    OthersGroupNode = nullptr;
    // Without an exchange no root is built, so FindGroupNode and OthersGroupNode both give null
    // and every entry is kept only in List.
    if (exchanged) {
        auto* root = new TplAlarmNode(IMG_ROOT);
        root->setText(0, QStringLiteral("전체 보기(0)"));
        rtvAlarm->addTopLevelItem(root);
        for (const watch::WatchGroupRecord& g : reply.groups) {
            auto* node = new TplAlarmNode(IMG_GROUP);
            node->Group =
                std::make_unique<watch::TplGroupInfo>(watch::TplGroupInfo{g.GroupID, g.Order});
            node->setText(0, FromCp949(g.Name));
            root->addChild(node);
            node->setExpanded(true);
        }
        // A reply cut at a bad record ends the building there: the groups
        // before it stay, and no others group is added on top of them.
        if (reply.ok) {
            auto* others = new TplAlarmNode(IMG_GROUP);
            others->setText(0, QStringLiteral("기타"));
            // The others group uses GroupID "0" and an Order one past the loaded groups; for
            // example, 3 groups give Order 4.
            others->Group = std::make_unique<watch::TplGroupInfo>(
                watch::TplGroupInfo{"0", static_cast<int>(reply.groups.size()) + 1});
            root->addChild(others);
            OthersGroupNode = others;
            root->setExpanded(true);
        }
    }
    Editing = false;
    rtvAlarm->setUpdatesEnabled(true);
}

void TplWatchPart::ApplyWatchEntries(const watch::WatchEntriesReply& reply) {
    for (const watch::WatchEntryRecord& record : reply.entries) {
        // Each record joins List before any tree check, so a missing group never drops the entry
        // itself.
        watch::TplAlarmSearch* entry = List->WatchAt(List->AddWatch(record.Info));
        entry->WatchID = record.WatchID;
        // The group is matched by the entry's WatchGroupID, falling back to the others group.
        TplAlarmNode* group = FindGroupNode(record.Info.WatchGroupID);
        if (!group)
            group = OthersGroupNode;
        if (!group)
            continue; // no groups loaded: kept in the list, shown after the next login
        AddEntryNode(group, entry);
        group->setExpanded(true);
    }
}

TplAlarmNode* TplWatchPart::FindGroupNode(const std::string& groupId) const {
    TplAlarmNode* root = rtvAlarm->Root();
    if (!root)
        return nullptr;
    // Only the root's direct children are searched. The placeholder "기타" from ClearWatchTree has
    // no Group, so it never matches.
    for (int i = 0; i < root->childCount(); ++i) {
        auto* node = rtvAlarm->Node(root->child(i));
        if (node->Group && node->Group->GroupID == groupId)
            return node;
    }
    return nullptr;
}

TplAlarmNode* TplWatchPart::AddEntryNode(TplAlarmNode* group, watch::TplAlarmSearch* entry) {
    auto* node = new TplAlarmNode(IMG_ENTRY);
    node->Entry = entry;
    // The count starts at 0; rtvAlarmChange updates it when the node is selected.
    node->setText(0, CountCaption(entry->Info.Keyword, 0));
    group->addChild(node);
    return node;
}

// --- Adding a watch

bool TplWatchPart::LoggedInOrAsk() {
    if (Session().LoggedIn)
        return true;
    Window.rbbLogin->Tag = 0; // the login dialog
    Window.rbbLoginClick();
    // The login state is read again after the login click.
    return Session().LoggedIn;
}

void TplWatchPart::rbbAddAlarmClick() {
    // The current job is checked here, then read again after any login prompt.
    if (!Search()->CurrentJob())
        return;
    if (!Session().LoggedIn) {
        ShowMessageBox(&Window,
                       QStringLiteral("장터감시 등록은 로그인을 하셔야 사용하실 수 있습니다."));
        if (!LoggedInOrAsk())
            return;
    }
    const std::shared_ptr<search::TplNormalSearch> job = Search()->CurrentJob();
    if (!job)
        return;
    // An empty SearchKind counts as '0'. Kinds '3' and '4' cannot be watched and are turned away
    // without a message.
    const char kind = job->Conditions.SearchKind.empty() ? '0' : job->Conditions.SearchKind[0];
    if (kind == '3' || kind == '4')
        return;
    // Conditions already watched are refused with a message.
    if (watch::FindSameWatch(*List, job->Conditions) >= 0) {
        ShowMessageBox(&Window, QStringLiteral("이미 등록되어 있는 물품입니다."));
        return;
    }
    if (ShowMessageBox(&Window,
                       FromCp949(job->Conditions.Keyword) +
                           QStringLiteral(" 물품을 장터감시에 등록하시겠습니까?"),
                       {}, true) != 1)
        return;
    if (!OthersGroupNode)
        return; // the groups never loaded: nowhere to put it until the next login
    if (rbbAddAlarm)
        rbbAddAlarm->setEnabled(false);
    // The button stays disabled and the wait cursor shows across the add, the switch-on and the
    // watch-button step; both are restored at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AddWatchEntry(job->Conditions);
    if (!IsWatchOn)
        mnuAlarmStateClick();
    rbbAlarmClick();
    if (rbbAddAlarm)
        rbbAddAlarm->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TplWatchPart::AddWatchEntry(const TplSearchInfo& conditions) {
    if (!OthersGroupNode)
        return;
    // The entry is stored in List, and its index is used for both the tree node and the
    // registration worker.
    const int at = List->AddWatch(watch::WatchRegistrationInfo(conditions, Session().MemberEmail));
    TplAlarmNode* node = AddEntryNode(OthersGroupNode, List->WatchAt(at));
    OthersGroupNode->setExpanded(true);
    // Selecting the new node runs rtvAlarmChange, which refills the list for it.
    rtvAlarm->setCurrentItem(node);
    // The others group's Order goes up by one for each entry added this way.
    ++OthersGroupNode->Group->Order;
    StartWorker(at);
}

void TplWatchPart::WatchRegistrationFailed(watch::TplAlarmSearch& entry, int errorCode,
                                           const std::string& errorText) {
    // The server did not keep it: the entry must not stand in the tree as
    // if it were watched.
    for (QTreeWidgetItemIterator it(rtvAlarm); *it; ++it)
        if (rtvAlarm->Node(*it)->Entry == &entry) {
            delete *it;
            break;
        }
    // Copied before RemoveWatch, because the entry must not be read after it is removed from List.
    const QString keyword = FromCp949(entry.Info.Keyword);
    List->RemoveWatch(List->IndexOfEntry(&entry));
    // The server's own text for an error reply, the window's message for a
    // connection failure (without the logout a window request would bring:
    // the session itself is fine).
    QString message = errorCode == -1 && !errorText.empty() ? FromCp949(errorText)
                      : errorCode != 0
                          ? ServerErrorReport(errorCode).Message
                          : keyword + QStringLiteral(" 물품을 장터감시에 등록하지 못했습니다.");
    // Queued: the message box opens later from the part's event loop, not inside the caller.
    QMetaObject::invokeMethod(
        this, [this, message] { ShowMessageBox(&Window, message); }, Qt::QueuedConnection);
}

void TplWatchPart::ShowWatchTip() {
    // AlarmTip 0 turns the tip off; ResultOk from the tip starts the add command.
    if (st::AlarmTip.Read() == 0)
        return;
    TfrmAlarmMsg dialog(&Window);
    if (dialog.exec() == TfrmAlarmMsg::ResultOk)
        rbbAddAlarmClick();
}

// --- Selecting a node

void TplWatchPart::rtvAlarmChange() {
    TplAlarmNode* node =
        rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
    if (!node)
        return;
    TplSearchPart* search = Search();
    int filter = 0;
    // Selecting a group resets the search conditions and clears the state field, and leaves the
    // result list as it was.
    if (node->ImageIndex == IMG_GROUP) {
        if (search)
            search->ResetSearchConditions();
        Window.rfsState->clear();
        return;
    }
    if (node->ImageIndex == IMG_ROOT) {
        if (search)
            search->ResetSearchConditions();
    } else if (node->Entry) {
        if (search)
            search->ShowSearchConditions(node->Entry->Info);
        // An entry filters the list by its WatchID; the root keeps filter 0.
        filter = node->Entry->WatchID;
    }
    // The lock stays held for the rest of the function, so the marker, the refill and the count
    // are not mixed with another fill.
    std::lock_guard lock(Window.ListFillLock);
    List->Results->Marker = filter;
    AlarmRows->Fill(search::FillMode::RefillFiltered);
    const int n = AlarmRows->rowCount();
    ShowListCount();
    if (node->ImageIndex == IMG_ROOT) {
        node->setText(0, QStringLiteral("전체 보기(") + Thousands(n) + QLatin1Char(')'));
    } else if (node->Entry) {
        node->Entry->ResultCount = n;
        // The caption and ResultCount follow the refilled rows; for example, 12 rows give
        // "abc(12)", or "전체 보기(12)" on the root.
        node->setText(0, CountCaption(node->Entry->Info.Keyword, n));
    }
    // The first row is selected and focused only when there is at least one row.
    if (n > 0) {
        rlvAlarm->selectRow(0);
        rlvAlarm->setFocus();
    }
}

} // namespace pelorin::ui
