// Editing the watch tree: groups added and named in place, groups and
// entries moved by drag and drop, groups and entries deleted. Every change
// goes to the server first (FF04, FD06).
#include "core/common/Cp949.h"
#include "core/net/TplSocket.h"
#include "core/watch/WatchRequests.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"
#include "ui/watch/WatchPart.h"

#include <QApplication>
#include <QMenu>

namespace pelorin::ui {

namespace {

// Compares with the UTF-8 prefix, so a caption matches when it starts with the given text.
bool BeginsWith(const QString& caption, const char* prefix) {
    return caption.startsWith(QString::fromUtf8(prefix));
}

// The two fixed captions checked here; a node whose caption starts with either one cannot be
// renamed or dragged.
bool IsOwnNodeCaption(const QString& caption) {
    return BeginsWith(caption, "전체 보기") || BeginsWith(caption, "기타");
}

} // namespace

// Connects the window's socket to the session's server and runs exchange under the busy cursor,
// only when the connection succeeds. Any error code left on the socket is reported to the window
// even when ok is true. Without a socket it returns false.
bool TplWatchPart::WindowExchange(const std::function<bool(net::TplSocket&)>& exchange) {
    net::TplSocket* socket = Window.Socket;
    if (!socket)
        return false;
    bool ok = false;
    const std::string host = Session().ServerAddress;
    RunWithBusyCursor([&] {
        ok =
            socket->Connect(host, net::kConnectTimeoutMs, net::kReadTimeoutMs) && exchange(*socket);
    });
    if (socket->ErrorCode != 0)
        Window.WMServerError(socket->ErrorCode);
    return ok;
}

// Group orders follow the root's child positions from 1. A child without Group still takes up its
// position: with an unsaved second child, the third child gets Order 3.
void TplWatchPart::RenumberGroups() {
    TplAlarmNode* root = rtvAlarm->Root();
    if (!root)
        return;
    for (int i = 0; i < root->childCount(); ++i)
        if (auto* node = rtvAlarm->Node(root->child(i)); node->Group)
            node->Group->Order = i + 1;
}

// EditBefore keeps the caption for rtvAlarmEdited to restore on rejection. Editing is set before
// the editor opens.
void TplWatchPart::StartLabelEdit(TplAlarmNode* node) {
    EditBefore = node->text(0);
    rtvAlarm->setCurrentItem(node);
    Editing = true;
    rtvAlarm->editItem(node, 0);
}

// The new group goes first under the root without Group and gets one only when the server answers
// the add with an ID. Mode 0 tells rtvAlarmEdited to send an add.
void TplWatchPart::mnuAddGroupClick() {
    TplAlarmNode* root = rtvAlarm->Root();
    if (!root)
        return;
    auto* node = new TplAlarmNode(IMG_GROUP);
    node->setText(0, QStringLiteral("새 그룹"));
    root->insertChild(0, node);
    GroupEditMode = 0;
    StartLabelEdit(node);
}

// Only a group that rtvAlarmEditing allows can be renamed. Mode 1 tells rtvAlarmEdited to send a
// rename.
void TplWatchPart::mnuRenameGroupClick() {
    auto* node = rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
    if (!node || !rtvAlarmEditing(node))
        return;
    GroupEditMode = 1;
    StartLabelEdit(node);
}

bool TplWatchPart::rtvAlarmEditing(TplAlarmNode* node) const {
    return node && node->ImageIndex == IMG_GROUP && !IsOwnNodeCaption(node->text(0));
}

// Returns false on a rejected name, after putting the old caption back into s and the node, or
// after deleting a node that was never saved.
bool TplWatchPart::rtvAlarmEdited(TplAlarmNode* node, QString& s) {
    // The caption before the edit: the editor has already written S into it.
    const QString current = EditBefore.isEmpty() ? node->text(0) : EditBefore;
    EditBefore.clear();
    bool rejected = false;
    if (watch::IsReservedGroupName(ToCp949(s))) {
        ShowMessageBox(&Window, QStringLiteral("예약된 이름입니다."));
        rejected = true;
    } else {
        TplAlarmNode* root = rtvAlarm->Root();
        for (int i = 0; root && i < root->childCount() && !rejected; ++i) {
            QTreeWidgetItem* other = root->child(i);
            // The check is by prefix: a name that begins another root child's caption is refused,
            // so ab is refused next to a group named abc.
            if (other != node && other->text(0).startsWith(s)) {
                ShowMessageBox(&Window, QStringLiteral("같은 이름의 그룹이 존재합니다."));
                rejected = true;
            }
        }
    }
    if (rejected) {
        s = current;
        // A node without Group was never saved, so rejection deletes it, and node must not be used
        // after this false return.
        if (!node->Group) {
            delete node;
            return false;
        }
        node->setText(0, s);
        return false;
    }
    node->setText(0, s);
    const std::string name = ToCp949(s);
    const std::string member = Session().MemberID;
    // An add sends the member and the name. A non-empty reply becomes the group's ID with order 1,
    // and then all orders are renumbered by position. When the exchange fails, the node stays
    // without Group.
    if (GroupEditMode == 0) {
        std::string reply;
        if (WindowExchange([&](net::TplSocket& socket) {
                return watch::ExchangeGroupChange(socket, watch::GROUP_ADD, member, "0", name, "0",
                                                  reply);
            }) &&
            !reply.empty())
            node->Group = std::make_unique<watch::TplGroupInfo>(watch::TplGroupInfo{reply, 1});
        RenumberGroups();
    } else if (GroupEditMode == 1 && node->Group) {
        const std::string group = node->Group->GroupID;
        std::string reply;
        WindowExchange([&](net::TplSocket& socket) {
            return watch::ExchangeGroupChange(socket, watch::GROUP_RENAME, member, group, name, "0",
                                              reply);
        });
    }
    return true;
}

// A cancelled edit of an unsaved new group removes it.
void TplWatchPart::rtvAlarmEditCancelled(TplAlarmNode* node) {
    EditBefore.clear();
    if (!node->Group)
        delete node;
}

// The root never drags and an entry always may. A group may drag unless its caption starts with a
// fixed caption.
bool TplWatchPart::rtvAlarmDragOver(TplAlarmNode* dragged) const {
    if (!dragged || dragged->ImageIndex == IMG_ROOT)
        return false;
    if (dragged->ImageIndex == IMG_ENTRY)
        return true;
    return !IsOwnNodeCaption(dragged->text(0));
}

// The target must be a group other than the one with the root caption, and it must not be the
// dragged node or its current parent.
void TplWatchPart::rtvAlarmDragDrop(TplAlarmNode* d, TplAlarmNode* t) {
    if (!d || !t || t->ImageIndex != IMG_GROUP || BeginsWith(t->text(0), "전체 보기") ||
        t == d->parent() || t == d || !rtvAlarmDragOver(d))
        return;
    // Dropping on an unsaved group saves nothing; a group that still has the new-group caption is
    // removed.
    if (!t->Group) {
        if (t->text(0) == QStringLiteral("새 그룹"))
            delete t;
        return;
    }
    // Inserting a group just before the group that already follows it changes nothing: with d at
    // order 2 and t at order 3, d would land where it is.
    if (d->ImageIndex == IMG_GROUP && d->Group && t->Group->Order == d->Group->Order + 1)
        return;
    if (d->ImageIndex == IMG_GROUP && !d->Group)
        return; // an unsaved group has nothing to move on the server
    GroupEditMode = 2;
    TplAlarmNode* root = rtvAlarm->Root();
    if (d->ImageIndex == IMG_GROUP) {
        // The server gets the target's order as the new place. Only the reply 0 counts as done,
        // and the tree changes only after that.
        const std::string group = d->Group->GroupID, order = std::to_string(t->Group->Order);
        const std::string member = Session().MemberID;
        std::string reply;
        if (!WindowExchange([&](net::TplSocket& socket) {
                return watch::ExchangeGroupChange(socket, watch::GROUP_MOVE, member, group, "_",
                                                  order, reply);
            }) ||
            reply != "0")
            return;
        const bool expanded = true;
        root->takeChild(root->indexOfChild(d));
        // The index is read after the take: with d at 1 and t at 3, t moves to 2, so d goes in at
        // 2, just before t.
        root->insertChild(root->indexOfChild(t), d);
        RenumberGroups();
        d->setExpanded(expanded);
        rtvAlarm->setCurrentItem(d);
    } else if (d->Entry) {
        // An entry moves by its watch ID to the target group's ID. On the reply 0 it becomes the
        // group's first child, and the group is opened to show it.
        const std::string id = std::to_string(d->Entry->WatchID), group = t->Group->GroupID;
        std::string reply;
        if (!WindowExchange([&](net::TplSocket& socket) {
                return watch::ExchangeGroupChange(socket, watch::ENTRY_MOVE, id, group, "_", "0",
                                                  reply);
            }) ||
            reply != "0")
            return;
        d->parent()->removeChild(d);
        t->insertChild(0, d);
        t->setExpanded(true);
        rtvAlarm->setCurrentItem(d);
    }
}

void TplWatchPart::RemoveEntryNodes(TplAlarmNode* group) {
    // Children go from last to first, so deleting one never shifts the indices still to visit.
    // Each entry leaves List before its node is deleted.
    for (int i = group->childCount() - 1; i >= 0; --i) {
        auto* child = rtvAlarm->Node(group->child(i));
        if (child->Entry)
            List->RemoveWatch(List->IndexOfEntry(child->Entry));
        delete child;
    }
}

void TplWatchPart::mnuDeleteGroupClick() {
    auto* node = rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
    // The group with the fixed caption cannot be deleted. An unsaved group is removed here without
    // asking the server.
    if (!node || node->ImageIndex != IMG_GROUP || node->text(0) == QStringLiteral("기타"))
        return;
    if (!node->Group) {
        delete node;
        return;
    }
    if (ShowMessageBox(&Window,
                       QLatin1Char('[') + node->text(0) +
                           QStringLiteral("] 그룹을 삭제하시겠습니까?\r\r소속 아이템들도 전부 "
                                          "삭제됩니다."),
                       kProgramTitle, true) != 1)
        return;
    // The delete sends the group's ID and order. Only the reply 0 removes its entries and its node
    // here, and then the groups that are left are renumbered.
    const std::string member = Session().MemberID, group = node->Group->GroupID;
    const std::string order = std::to_string(node->Group->Order);
    std::string reply;
    if (!WindowExchange([&](net::TplSocket& socket) {
            return watch::ExchangeGroupChange(socket, watch::GROUP_DELETE, member, group, "_",
                                              order, reply);
        }) ||
        reply != "0")
        return;
    RemoveEntryNodes(node);
    delete node;
    RenumberGroups();
}

void TplWatchPart::mnuDeleteItemClick() {
    auto* node = rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
    if (!node || node->ImageIndex != IMG_ENTRY || !node->Entry)
        return;
    if (ShowMessageBox(&Window,
                       QLatin1Char('[') + FromCp949(node->Entry->Info.Keyword) +
                           QStringLiteral("] 아이템을 삭제하시겠습니까?"),
                       kProgramTitle, true) != 1)
        return;
    // The entry leaves List and the tree only after the server's delete succeeds.
    const int id = node->Entry->WatchID;
    if (!WindowExchange(
            [&](net::TplSocket& socket) { return watch::DeleteWatchEntry(socket, id); }))
        return;
    List->RemoveWatch(List->IndexOfEntry(node->Entry));
    delete node;
}

void TplWatchPart::mnuAlertsClick() {
    auto* node = rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
    // Only an entry with a positive watch ID has alerts.
    if (!node || node->ImageIndex != IMG_ENTRY || !node->Entry || node->Entry->WatchID <= 0)
        return;
    const int id = node->Entry->WatchID;
    // StoredAlerts may ask the server before the dialog opens.
    TfrmWatchAlerts dialog(&Window, FromCp949(node->Entry->Info.Keyword), StoredAlerts(id));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TplWatchAlerts alerts = dialog.Alerts();
    if (!WindowExchange([&](net::TplSocket& socket) {
            // OncePerItem is sent inverted, as the every-listing flag, and StoredAlerts inverts it
            // back when it reads.
            return watch::SetWatchAlerts(socket, id, !alerts.OncePerItem, alerts.PriceDropPercent);
        })) {
        ShowMessageBox(&Window, QStringLiteral("알림 설정을 저장하지 못했습니다."));
        return;
    }
    // The choice is cached only after the server has stored it.
    AlertsByWatch[id] = alerts;
}

// Starts from the cached choice or the default. When the server can be reached and read, its
// settings replace that choice and are cached.
TplWatchAlerts TplWatchPart::StoredAlerts(int watchId) {
    const auto known = AlertsByWatch.find(watchId);
    TplWatchAlerts alerts = known == AlertsByWatch.end() ? TplWatchAlerts{} : known->second;
    net::TplSocket* socket = Window.Socket;
    if (!socket)
        return alerts;
    std::optional<watch::WatchAlertSettings> stored;
    const std::string host = Session().ServerAddress;
    RunWithBusyCursor([&] {
        if (socket->Connect(host, net::kConnectTimeoutMs, net::kReadTimeoutMs))
            stored = watch::ReadWatchAlerts(*socket, watchId);
    });
    // A server that does not know FA00 (or cannot be reached now) leaves the
    // dialog on what this window last stored, else on the default; saving
    // tells of a failure.
    if (stored) {
        alerts = {!stored->EveryListing, stored->PriceDropPercent};
        AlertsByWatch[watchId] = alerts;
    }
    return alerts;
}

// Shows only the items that fit the current node and returns whether any apply: add on the root,
// rename and delete on a group other than the fixed one, delete and alerts on an entry, and false
// with no node.
bool TplWatchPart::pumTreePopup() {
    auto* node = rtvAlarm->currentItem() ? rtvAlarm->Node(rtvAlarm->currentItem()) : nullptr;
    const int image = node ? node->ImageIndex : -1;
    const bool namedGroup = image == IMG_GROUP && node->text(0) != QStringLiteral("기타");
    mnuAddGroup->setVisible(image == IMG_ROOT);
    mnuRenameGroup->setVisible(namedGroup);
    mnuDeleteGroup->setVisible(namedGroup);
    mnuDeleteItem->setVisible(image == IMG_ENTRY);
    mnuAlerts->setVisible(image == IMG_ENTRY);
    return image == IMG_ROOT || namedGroup || image == IMG_ENTRY;
}

} // namespace pelorin::ui
