// The watch tree: group names refused or taken, groups added, moved and
// deleted on the server, and entries loaded into their groups with the
// selection filtering the collected rows; the keyword history across a
// selection.

#include "WatchHarness.h"
#include "WatchWindowTest.h"

#include <QContextMenuEvent>
#include <QMenu>

using namespace pelorin;
using namespace pelorin::test;

void WatchWindowTest::reservedAndTakenGroupNames_data() {
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString reserved = QStringLiteral("예약된 이름입니다.");
    const QString taken = QStringLiteral("같은 이름의 그룹이 존재합니다.");
    QTest::newRow("new group kept as is") << false << QStringLiteral("새 그룹") << reserved;
    QTest::newRow("all") << false << QStringLiteral("전체 보기") << reserved;
    QTest::newRow("others with more") << false << QStringLiteral("기타 물건") << reserved;
    QTest::newRow("new group prefix") << false << QStringLiteral("새 그룹2") << reserved;
    QTest::newRow("empty") << false << QString() << taken;
    QTest::newRow("same name") << false << QStringLiteral("가전제품") << taken;
    QTest::newRow("beginning of another") << false << QStringLiteral("가전") << taken;
    QTest::newRow("longer than another") << false << QStringLiteral("가전제품 중고") << QString();
    QTest::newRow("fresh name") << false << QStringLiteral("카메라") << QString();
    QTest::newRow("rename to others") << true << QStringLiteral("기타") << reserved;
    QTest::newRow("rename to a taken name") << true << QStringLiteral("가전") << taken;
    QTest::newRow("rename") << true << QStringLiteral("디지털") << QString();
}

void WatchWindowTest::reservedAndTakenGroupNames() {
    QFETCH(bool, rename);
    QFETCH(QString, name);
    QFETCH(QString, message);
    WatchHarness h;
    h.Login();
    const std::string member = ui::Session().MemberID;
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("휴대폰"), "0").empty());
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("가전제품"), "0").empty());
    h.StartMemberSession();
    const QStringList before = h.Captions();
    if (rename) {
        h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("휴대폰")));
        h.Watch->mnuRenameGroupClick();
    } else {
        h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("전체 보기")));
        h.Watch->pumTreePopup();
        QVERIFY(h.Watch->mnuAddGroup->isVisible());
        h.Watch->mnuAddGroupClick();
    }
    auto* editor = h.Watch->rtvAlarm->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(name);
    ui::TplMessageBoxScript script;
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(50);
    if (message.isEmpty()) {
        QVERIFY(script.Calls.empty());
        const auto groups = h.ServerGroups();
        QCOMPARE(groups.size(), std::size_t{rename ? 2u : 3u});
        bool found = false;
        for (const auto& g : groups)
            found = found || g[2] == ui::ToCp949(name);
        QVERIFY(found);
        ui::TplAlarmNode* node = h.Node(name);
        QVERIFY(node && node->Group);
    } else {
        QCOMPARE(script.Calls.size(), std::size_t{1});
        QCOMPARE(script.Calls[0].Text, message);
        QCOMPARE(h.Captions(), before); // a new group is gone, a renamed one keeps its name
        const auto groups = h.ServerGroups();
        QCOMPARE(groups.size(), std::size_t{2});
        QCOMPARE(groups[0][2], K("가전제품"));
        QCOMPARE(groups[1][2], K("휴대폰"));
    }
}

void WatchWindowTest::groupsAreAddedMovedAndDeletedOnTheServer() {
    WatchHarness h;
    h.Login();
    const int first = h.RegisterOnServer(QStringLiteral("아이폰"));
    const int second = h.RegisterOnServer(QStringLiteral("갤럭시"));
    QVERIFY(first > 0 && second > 0);
    const std::string member = ui::Session().MemberID;
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("폰"), "0").empty());
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("카메라"), "0").empty());
    h.StartMemberSession();
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "카메라", "폰", "기타", "    아이폰(0)",
                                        "    갤럭시(0)"}));
    ui::TplAlarmNode* phones = h.Node(QStringLiteral("폰"));
    ui::TplAlarmNode* cameras = h.Node(QStringLiteral("카메라"));
    // An entry dropped on a group moves there first on the server.
    h.Watch->rtvAlarmDragDrop(h.Node(QStringLiteral("갤럭시")), phones);
    QCOMPARE(phones->child(0)->text(0), QStringLiteral("갤럭시(0)"));
    // Dropping on the group it is in sends nothing and changes nothing.
    h.Watch->rtvAlarmDragDrop(h.Node(QStringLiteral("갤럭시")), phones);
    QCOMPARE(phones->childCount(), 1);
    auto entries = h.ServerEntries();
    QCOMPARE(entries.size(), std::size_t{2});
    QCOMPARE(entries[0][8], K("갤럭시"));
    QCOMPARE(entries[0][16], phones->Group->GroupID);
    // A group dropped on the one right after it stays; on "기타" it goes last.
    h.Watch->rtvAlarmDragDrop(cameras, phones);
    QCOMPARE(h.Watch->rtvAlarm->Root()->child(0)->text(0), QStringLiteral("카메라"));
    h.Watch->rtvAlarmDragDrop(cameras, h.Node(QStringLiteral("기타")));
    QCOMPARE(h.Watch->rtvAlarm->Root()->child(1)->text(0), QStringLiteral("카메라"));
    QCOMPARE(phones->Group->Order, 1);
    QCOMPARE(cameras->Group->Order, 2);
    auto groups = h.ServerGroups();
    QCOMPARE(groups[0][2], K("폰"));
    QCOMPARE(groups[1][2], K("카메라"));
    // "기타" can be neither dragged, renamed nor deleted.
    QVERIFY(!h.Watch->rtvAlarmDragOver(h.Node(QStringLiteral("기타"))));
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("기타")));
    h.Watch->pumTreePopup();
    QVERIFY(!h.Watch->mnuDeleteGroup->isVisible());
    QVERIFY(!h.Watch->mnuRenameGroup->isVisible());
    // Cancel keeps the group; OK deletes it with its entries on the server.
    h.Watch->rtvAlarm->setCurrentItem(phones);
    {
        ui::TplMessageBoxScript script({2});
        h.Watch->mnuDeleteGroupClick();
        QCOMPARE(
            script.Calls.at(0).Text,
            QStringLiteral("[폰] 그룹을 삭제하시겠습니까?\r\r소속 아이템들도 전부 삭제됩니다."));
    }
    QCOMPARE(h.ServerGroups().size(), std::size_t{2});
    {
        ui::TplMessageBoxScript script({1});
        h.Watch->mnuDeleteGroupClick();
    }
    QCOMPARE(h.ServerGroups().size(), std::size_t{1});
    entries = h.ServerEntries();
    QCOMPARE(entries.size(), std::size_t{1});
    QCOMPARE(entries[0][8], K("아이폰"));
    QCOMPARE(h.Watch->List->WatchCount(), 1);
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "카메라", "기타", "    아이폰(0)"}));
    QCOMPARE(cameras->Group->Order, 1);
    // The conditions of a deleted entry can be watched again.
    QVERIFY(watch::FindSameWatch(*h.Watch->List, h.Conditions(QStringLiteral("갤럭시"))) < 0);
    // Deleting an entry asks, then sends FD06.
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("아이폰")));
    h.Watch->pumTreePopup();
    QVERIFY(h.Watch->mnuDeleteItem->isVisible());
    {
        ui::TplMessageBoxScript script({1});
        h.Watch->mnuDeleteItemClick();
        QCOMPARE(script.Calls.at(0).Text, QStringLiteral("[아이폰] 아이템을 삭제하시겠습니까?"));
    }
    QVERIFY(h.ServerEntries().empty());
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "카메라", "기타"}));
    // With no saved search left, the next tick switches market watch off.
    QVERIFY(h.Watch->SetWatchState(true)); // three nodes: root and two groups
    QVERIFY(QTest::qWaitFor([&] { return h.Watch->ScansRunning == 0; }, 10000));
    h.Watch->tmrAlarmTimer();
    QVERIFY(!h.Watch->IsWatchOn);
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 Off"));
    // An unsaved group goes without a question or a request.
    auto* unsaved = new ui::TplAlarmNode(ui::IMG_GROUP); // as "그룹 추가" leaves it
    unsaved->setText(0, QStringLiteral("새 그룹"));
    h.Watch->rtvAlarm->Root()->insertChild(0, unsaved);
    QCOMPARE(h.Watch->rtvAlarm->Root()->childCount(), 3);
    h.Watch->rtvAlarm->setCurrentItem(h.Watch->rtvAlarm->Root()->child(0));
    {
        ui::TplMessageBoxScript script;
        h.Watch->mnuDeleteGroupClick();
        QVERIFY(script.Calls.empty());
    }
    QCOMPARE(h.Watch->rtvAlarm->Root()->childCount(), 2);
}

void WatchWindowTest::entriesLoadIntoTheirGroupsAndSelectionFiltersTheList() {
    WatchHarness h;
    h.Login();
    const int a = h.RegisterOnServer(QStringLiteral("노트북"));
    const int b = h.RegisterOnServer(QStringLiteral("모니터"));
    const std::string member = ui::Session().MemberID;
    const std::string group = h.GroupChange(watch::GROUP_ADD, member, "0", K("컴퓨터"), "0");
    QCOMPARE(h.GroupChange(watch::ENTRY_MOVE, std::to_string(b), group, "_", "0"),
             std::string("0"));
    h.StartMemberSession();
    QCOMPARE(h.Captions(),
             (QStringList{"전체 보기(0)", "컴퓨터", "    모니터(0)", "기타", "    노트북(0)"}));
    // Rows as a scan brings them: three for a, one for b.
    std::string body;
    for (int i = 0; i < 4; ++i) {
        const int id = i < 3 ? a : b;
        body +=
            ScanRecord(id, std::to_string(100 + i), "2026-12-0" + std::to_string(i + 1)) + "\x02";
    }
    QVERIFY(watch::DecodeWatchResults(*h.Watch->List, body).ok);
    ui::TplAlarmNode* notebook = h.Node(QStringLiteral("노트북"));
    h.Watch->rtvAlarm->setCurrentItem(notebook);
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 3);
    QCOMPARE(notebook->text(0), QStringLiteral("노트북(3)"));
    QCOMPARE(h.Search->rcbKeyword->currentText(), QStringLiteral("노트북"));
    QCOMPARE(h.Window->rfsState->text(), QStringLiteral("3건이 검색되었습니다."));
    QCOMPARE(h.Watch->AlarmRows->Text(0, ui::TplResultListModel::ColRegDate),
             QStringLiteral("2026-12-03"));
    // A group leaves the list as it was and empties the conditions.
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("컴퓨터")));
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 3);
    QVERIFY(h.Search->rcbKeyword->currentText().isEmpty());
    QVERIFY(h.Window->rfsState->text().isEmpty());
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("전체 보기")));
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 4);
    QCOMPARE(h.Node(QStringLiteral("전체 보기"))->text(0), QStringLiteral("전체 보기(4)"));
    // The delete command removes the selected collected rows here only.
    h.Window->SwitchPage(ui::PageAlarm);
    h.Watch->rlvAlarm->clearSelection();
    h.Watch->rlvAlarm->selectionModel()->select(
        h.Watch->AlarmRows->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    h.Watch->rlvAlarm->selectionModel()->select(
        h.Watch->AlarmRows->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        ui::TplMessageBoxScript script({1});
        h.Watch->DeleteWatchResults();
        QCOMPARE(script.Calls.at(0).Text, QStringLiteral("선택하신 물품(들)을 삭제하시겠습니까?"));
    }
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 2);
    QCOMPARE(h.Watch->List->Results->Count(), std::size_t{2});
    QCOMPARE(h.Node(QStringLiteral("전체 보기"))->text(0), QStringLiteral("전체 보기(2)"));
    std::string caption;
    QVERIFY(h.Watch->SelectedWatchCaption(caption));
    QCOMPARE(caption, K("전체 보기(2)"));
    // Logout drops the tree and the list.
    h.Window->Logout();
    QCOMPARE(h.Watch->rtvAlarm->topLevelItemCount(), 0);
    QCOMPARE(h.Watch->List->WatchCount(), 0);
    QCOMPARE(h.Watch->AlarmRows->rowCount(), 0);
}

void WatchWindowTest::keywordHistorySurvivesTreeSelections_data() {
    QTest::addColumn<QString>("node"); // empty: the search bar's clear button
    QTest::addColumn<bool>("kept");
    QTest::newRow("group") << QStringLiteral("컴퓨터") << true;
    QTest::newRow("others group") << QStringLiteral("기타") << true;
    QTest::newRow("all") << QStringLiteral("전체 보기") << true;
    QTest::newRow("the user's clearing") << QString() << false;
}

void WatchWindowTest::keywordHistorySurvivesTreeSelections() {
    QFETCH(QString, node);
    QFETCH(bool, kept);
    WatchHarness h;
    h.Login();
    h.RegisterOnServer(QStringLiteral("노트북"));
    h.GroupChange(watch::GROUP_ADD, ui::Session().MemberID, "0", K("컴퓨터"), "0");
    h.StartMemberSession();
    const std::string history = K("냉장고\r\n아이폰\r\n");
    const QString path = h.Env.Path(QStringLiteral("Keyword.lst"));
    const auto fileContent = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("-");
    };
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(history.data(), qint64(history.size()));
    }
    h.Search->LoadKeywordHistory();
    h.Search->rcbKeyword->setEditText(QStringLiteral("모니터"));
    // An entry first, so that the selection below is a change.
    h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("노트북")));
    if (node.isEmpty())
        h.Search->rbbSearchClear->click();
    else
        h.Watch->rtvAlarm->setCurrentItem(h.Node(node));
    // The conditions are reset either way; the history only by the user.
    QVERIFY(h.Search->rcbKeyword->currentText().isEmpty());
    QCOMPARE(fileContent(), kept ? history : std::string());
    QCOMPARE(h.Search->rcbKeyword->count(), kept ? 2 : 0);
    QCOMPARE(h.Search->History().Entries().size(), std::size_t{kept ? 2u : 0u});
    // What the window saves at its end is what it holds.
    h.Search->SaveState();
    QCOMPARE(fileContent(), kept ? history : std::string());
}

namespace {

// A right-click on the node as the mouse gives it: the press selects, the
// context-menu event asks for the tree's menu.
void RightClick(ui::TplAlarmTree* tree, QTreeWidgetItem* node) {
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &event);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
}

} // namespace

void WatchWindowTest::treeMenuOpensAgainAfterACancel_data() {
    QTest::addColumn<QString>("first");  // right-clicked, then Esc
    QTest::addColumn<QString>("second"); // right-clicked again: rename taken
    QTest::addRow("after the others group") << QStringLiteral("기타") << QStringLiteral("폰");
    QTest::addRow("after a group") << QStringLiteral("폰") << QStringLiteral("카메라");
}

void WatchWindowTest::treeMenuOpensAgainAfterACancel() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    WatchHarness h;
    h.Login();
    const std::string member = ui::Session().MemberID;
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("폰"), "0").empty());
    QVERIFY(!h.GroupChange(watch::GROUP_ADD, member, "0", K("카메라"), "0").empty());
    h.StartMemberSession();
    h.Window->SwitchPage(ui::PageAlarm); // the tree shows on its page only
    QMenu* menu = h.Watch->pumTree;
    RightClick(h.Watch->rtvAlarm, h.Node(first));
    // A menu with nothing to offer for the node is not opened at all.
    const bool offers = first != QStringLiteral("기타");
    QCOMPARE(menu->isVisible(), offers);
    if (menu->isVisible())
        QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(QApplication::activePopupWidget() == nullptr);

    RightClick(h.Watch->rtvAlarm, h.Node(second));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(h.Watch->mnuRenameGroup->isVisible());
    QTest::keyClick(menu, Qt::Key_R); // "그룹 이름 변경(&R)"
    QTRY_VERIFY(!menu->isVisible());
    auto* editor = h.Watch->rtvAlarm->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), second);
    ui::TplMessageBoxScript script;
    QTest::keyClick(editor, Qt::Key_Escape);
}

void WatchWindowTest::escapeEndsANameEditWithoutAWord_data() {
    QTest::addColumn<bool>("rename");
    QTest::addRow("naming a new group") << false;
    QTest::addRow("renaming a group") << true;
}

void WatchWindowTest::escapeEndsANameEditWithoutAWord() {
    QFETCH(bool, rename);
    WatchHarness h;
    h.Login();
    QVERIFY(
        !h.GroupChange(watch::GROUP_ADD, ui::Session().MemberID, "0", K("휴대폰"), "0").empty());
    h.StartMemberSession();
    const QStringList before = h.Captions();
    // Anything sent now would fail and be reported.
    const int closed = ClosedLoopbackPort();
    net::SetServerPortMapForTesting([closed](int) { return closed; });
    if (rename) {
        h.Watch->rtvAlarm->setCurrentItem(h.Node(QStringLiteral("휴대폰")));
        h.Watch->mnuRenameGroupClick();
    } else {
        h.Watch->rtvAlarm->setCurrentItem(h.Watch->rtvAlarm->Root());
        h.Watch->mnuAddGroupClick();
    }
    auto* editor = h.Watch->rtvAlarm->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("카메라"));
    ui::TplMessageBoxScript script;
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::qWait(50);
    QCOMPARE(script.Calls.size(), std::size_t{0});
    QCOMPARE(h.Captions(), before);
    QCOMPARE(h.Watch->GroupEditMode, rename ? 1 : 0);
}

void WatchWindowTest::rowMenuOffersTheWatchOnTheSearchPageWithARow() {
    WatchHarness h;
    QAction* item = nullptr;
    for (QAction* a : h.Search->pumItem->actions())
        if (a->text() == QStringLiteral("장터감시 등록(&W)"))
            item = a;
    QVERIFY(item);
    h.Search->tmrSearchTimer();
    h.Search->rcbKeyword->setEditText(QStringLiteral("팝니다"));
    h.Search->rbbSearchClick();
    QTRY_VERIFY_WITH_TIMEOUT(h.Search->NormalRows->rowCount() > 0, 30000);
    const struct {
        int page;
        bool row;
        bool visible;
    } cases[] = {
        {ui::PageNormal, true, true},    {ui::PageNormal, false, false},
        {ui::PageDonation, true, false}, {ui::PageDonation, false, false},
        {ui::PageCheat, true, false},    {ui::PageCheat, false, false},
        {ui::PageAlarm, false, false},
    };
    for (const auto& c : cases) {
        h.Window->SwitchPage(c.page);
        h.Search->rlvNormal->clearSelection();
        h.Search->rlvNormal->setCurrentIndex({});
        if (c.row)
            h.Search->rlvNormal->selectRow(0);
        h.Search->pumItemPopup();
        QCOMPARE(item->isVisible(), c.visible);
    }
}

// A group reply cut at a bad record builds the groups before it and stops:
// no others group is added on top, and entries find only those groups.
// Entries are read by position, so a field after the last one loads.
void WatchWindowTest::cutGroupReplyKeepsOnlyTheGroupsBefore() {
    using pelorin::test::ScriptedPeer;
    using pelorin::test::Step;
    const std::string F(1, '\x01'), R(1, '\x02');
    auto entry = [&](const std::string& id, const std::string& keyword, const std::string& group) {
        return id + F + "0" + F + F + "0" + F + F + "0" + F + "0" + F + "0" + F + keyword + F +
               "0" + F + "0" + F + "0" + F + "0" + F + "0" + F + "0" + F + "0" + F + group + F +
               "0";
    };
    ScriptedPeer peer({{
        Step::ExpectRequest("FF00", std::vector<std::string>{"m1"}),
        Step::SendReply("FF00", "g1" + F + "1" + F + K("가전") + R + "g2" + F + "two" + F +
                                    K("폰") + R + "g3" + F + "3" + F + K("책")),
        Step::ExpectRequest("FL00", std::vector<std::string>{"peer@pelorin.test"}),
        Step::SendReply("FL00", entry("5", K("티비"), "g1") + F + "new" + R +
                                    entry("6", K("폰케이스"), "g2") + R +
                                    entry("7", K("소설"), "0")),
        Step::ExpectRequest("CL06"),
        Step::Close(),
    }});
    WatchHarness h(peer.Port());
    ui::Session().LoggedIn = true;
    ui::Session().MemberID = "m1";
    ui::Session().MemberEmail = "peer@pelorin.test";
    h.StartMemberSession();
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "가전", "    티비(0)"}));
    QVERIFY(!h.Watch->OthersGroupNode);
    // The entries without a group stay in the list for the next login.
    QCOMPARE(h.Watch->List->Entries.size(), std::size_t{4});
    QCOMPARE(h.Watch->List->WatchAt(1)->WatchID, 5);
    QVERIFY(peer.Wait(std::chrono::seconds(10)));
    QVERIFY2(peer.Failures().empty(), peer.Failures().empty() ? "" : peer.Failures()[0].c_str());
}
