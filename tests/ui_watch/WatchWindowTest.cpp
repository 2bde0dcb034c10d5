/*
 * These tests drive the main window through WatchHarness, against the shared server or a
 * ScriptedPeer that plays a fixed exchange per connection. They cover the session start that
 * builds the watch tree and sets the switch, registering a search as a watch, and scans that turn
 * fed listings into counts and popups. They also cover refused or broken replies, the tip dialog,
 * popups and page layout. Most tests log in, start a member session and then act. Peer tests set
 * the session fields by hand and pass the peer's port to the harness. A TplMessageBoxScript
 * catches each message box, and the numbers passed to it answer the boxes in turn, so a test reads
 * what would have been shown.
 */
#include "WatchWindowTest.h"

#include "WatchHarness.h"

#include <QScrollBar>
#include <QStyle>
#include <cstdlib>

using namespace pelorin;
using namespace pelorin::test;

void WatchWindowTest::loginWithoutWatchesGivesTwoNodesAndCannotSwitchOn() {
    WatchHarness h;
    h.Login();
    h.StartMemberSession(true); // AutoStart 1 tries to switch on
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "기타"}));
    QVERIFY(!h.Watch->IsWatchOn);
    // Returns false because no entry exists to scan.
    QVERIFY(!h.Watch->SetWatchState(true));
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 Off"));
    QCOMPARE(h.Watch->mnuAlarmState->text(), QStringLiteral("장터감시 켜기"));
    QCOMPARE(h.Watch->ScansRunning, 0);
}

void WatchWindowTest::memberSessionLoadsTheTreeAndSwitchesWatchOn() {
    WatchHarness h;
    h.AddMemberPart();
    h.Login();
    QVERIFY(h.RegisterOnServer(QStringLiteral("자전거")) > 0);
    // Written before the session start so the watch part switches on when its data is loaded.
    settings::AutoStart.Write(1);
    {
        ui::TplMessageBoxScript script;
        // The account part's own session start; any message box here means a load was reported as
        // failing.
        h.Window->Parts.Account->StartMemberSession();
        QVERIFY2(script.Calls.empty(),
                 script.Calls.empty() ? "" : qPrintable(script.Calls[0].Text));
    }
    QCOMPARE(h.Captions(), (QStringList{"전체 보기(0)", "기타", "    자전거(0)"}));
    QVERIFY(h.Watch->IsWatchOn);
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 On"));
    // Logout switches it off and drops the tree.
    const std::string memberId = ui::Session().MemberID;
    h.Window->Logout();
    QVERIFY(!h.Watch->IsWatchOn);
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 Off"));
    QCOMPARE(h.Watch->rtvAlarm->topLevelItemCount(), 0);
    QVERIFY(h.Window->rfsAlarmCount->text().isEmpty());
    // With AutoStart 0 a login makes one scan and leaves the switch off.
    settings::AutoStart.Write(0);
    // The member's login fields are filled again by hand for a second session start with the same
    // member.
    ui::Session().LoggedIn = true;
    ui::Session().MemberEmail = h.Email;
    ui::Session().MemberID = memberId;
    ui::TplMessageBoxScript script;
    h.Window->Parts.Account->StartMemberSession();
    QVERIFY2(script.Calls.empty(), script.Calls.empty() ? "" : qPrintable(script.Calls[0].Text));
    QVERIFY(!h.Watch->IsWatchOn);
    // Even with the switch left off, one scan runs right after the session start.
    QCOMPARE(h.Watch->ScansRunning, 1);
}

void WatchWindowTest::registeredWatchRaisesCountsAndAPopupForFedListings() {
    WatchHarness h;
    settings::PopupDelay.Write(10); // the popups stay while the test looks at them
    h.Login();
    h.StartMemberSession();
    // A search for the keyword; its tip dialog answered with OK registers
    // the search through the add-watch command.
    settings::AlarmTip.Write(1);
    bool tipShown = false;
    // Fires inside the tip's modal loop, which runs within rbbSearchClick, so tipShown is already
    // set when that call returns.
    QTimer::singleShot(100, [&] {
        if (auto* tip = qobject_cast<ui::TfrmAlarmMsg*>(QApplication::activeModalWidget())) {
            tipShown = true;
            tip->rbbOk->click();
        }
    });
    {
        // One OK answers the confirmation box, which registers the search as a watch.
        ui::TplMessageBoxScript script({1});
        h.Search->rcbKeyword->setEditText(QStringLiteral("팝니다"));
        h.Search->rbbSearchClick();
        QVERIFY(tipShown);
        QCOMPARE(script.Calls.size(), std::size_t{1});
        QCOMPARE(script.Calls[0].Text,
                 QStringLiteral("팝니다 물품을 장터감시에 등록하시겠습니까?"));
    }
    // Still 1 because the tip's box was left unticked before OK.
    QCOMPARE(settings::AlarmTip.Read(), 1);
    h.Search->tmrSearchTimer();
    QVERIFY(QTest::qWaitFor([&] { return !h.Search->rtcNormal->IsRunningCaption(0); }, 30000));
    QVERIFY(h.Watch->IsWatchOn);
    QCOMPARE(h.Window->rmbAlarmState->text(), QStringLiteral("장터감시 On"));
    // Registering moves the window to the watch page.
    QCOMPARE(h.Window->CurrentPage(), int(ui::PageAlarm));
    // The "(" makes the match the entry, whose caption carries a count, rather than the search
    // text alone.
    ui::TplAlarmNode* entry = h.Node(QStringLiteral("팝니다("));
    QVERIFY(entry && entry->Entry);
    QCOMPARE(entry->parent()->text(0), QStringLiteral("기타"));
    // The ID comes from the server after the registration is sent, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return entry->Entry->WatchID > 0; }, 10000));
    QCOMPARE(h.ServerEntries().size(), std::size_t{1});
    // The same conditions again are refused.
    {
        ui::TplMessageBoxScript script;
        h.Watch->rbbAddAlarmClick();
        QCOMPARE(script.Calls.size(), std::size_t{1});
        QCOMPARE(script.Calls[0].Text, QStringLiteral("이미 등록되어 있는 물품입니다."));
    }

    const int matches = h.FeedMatching(K("팝니다"), 2);
    QVERIFY(matches >= 2);
    QVERIFY(QTest::qWaitFor(
        [&] { return static_cast<int>(h.Watch->List->Results->Count()) >= matches; }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return h.Watch->PopupsRaised >= 1; }, 5000));
    QTest::qWait(500); // a late duplicate would show here
    QCOMPARE(static_cast<int>(h.Watch->List->Results->Count()), matches);
    // The entry's count, its caption and the root's caption all equal the number of fed matches,
    // e.g. 3 matches give "팝니다(3)" and "전체 보기(3)".
    QCOMPARE(entry->Entry->ResultCount, matches);
    QCOMPARE(entry->text(0), QStringLiteral("팝니다(%1)").arg(matches));
    QCOMPARE(h.Node(QStringLiteral("전체 보기"))->text(0),
             QStringLiteral("전체 보기(%1)").arg(matches));
    QVERIFY(h.Window->rfsAlarmCount->text().startsWith(QStringLiteral("장터감시 ")));
    QVERIFY(h.Window->rfsAlarmCount->text().endsWith(QStringLiteral("건")));
    QVERIFY(h.Watch->LastAlarmText.startsWith(QStringLiteral("'팝니다' ")));
    // A click on a popup's text shows every collected row on the watch page.
    h.Window->SwitchPage(ui::PageNormal);
    // The entry is chosen first so that the popup's move to the root below is a change of
    // selection.
    h.Watch->rtvAlarm->setCurrentItem(entry);
    const QList<ui::TfrmPopup*> popups = h.Window->findChildren<ui::TfrmPopup*>();
    QVERIFY(!popups.isEmpty());
    popups.last()->rulItemClick();
    QVERIFY(!popups.last()->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return h.Window->CurrentPage() == ui::PageAlarm; }, 2000));
    QCOMPARE(h.Watch->rtvAlarm->currentItem(), h.Watch->rtvAlarm->Root());
    QCOMPARE(h.Watch->AlarmRows->rowCount(), matches);
    QCOMPARE(h.Window->rfsState->text(), QStringLiteral("%1건이 검색되었습니다.").arg(matches));
}

void WatchWindowTest::addingIsRefusedWhereNothingCanBeWatched() {
    WatchHarness h;
    { // the placeholder tab "새 검색"
        ui::TplMessageBoxScript script;
        h.Watch->rbbAddAlarmClick();
        QVERIFY(script.Calls.empty());
    }
    h.Search->rcbKeyword->setEditText(QStringLiteral("노트북"));
    h.Search->rbbSearchClick();
    h.Search->tmrSearchTimer();
    QVERIFY(QTest::qWaitFor([&] { return !h.Search->rtcNormal->IsRunningCaption(0); }, 30000));
    { // logged out, and no login follows
        ui::TplMessageBoxScript script;
        h.Watch->rbbAddAlarmClick();
        QCOMPARE(script.Calls.size(), std::size_t{1});
        QCOMPARE(script.Calls[0].Text,
                 QStringLiteral("장터감시 등록은 로그인을 하셔야 사용하실 수 있습니다."));
    }
    QCOMPARE(h.Watch->List->WatchCount(), 0);
    h.Login();
    h.StartMemberSession();
    // Opens a new tab, so its index is read from currentIndex rather than assumed to be 0.
    h.Search->rbbDonationItemClick();
    const int tab = h.Search->rtcNormal->currentIndex();
    QVERIFY(QTest::qWaitFor([&] { return !h.Search->rtcNormal->IsRunningCaption(tab); }, 30000));
    { // donation items are not watched, and nothing is said
        ui::TplMessageBoxScript script;
        h.Watch->rbbAddAlarmClick();
        QVERIFY(script.Calls.empty());
    }
    QCOMPARE(h.Watch->List->WatchCount(), 0);
    QVERIFY(h.ServerEntries().empty());
}

void WatchWindowTest::overlappingTicksNeverCountARowTwice() {
    WatchHarness h;
    h.Login();
    QVERIFY(h.RegisterOnServer(QStringLiteral("판매")) > 0);
    h.StartMemberSession();
    // Switched on before feeding so that scans are already running while the loop below piles up
    // ticks.
    QVERIFY(h.Watch->SetWatchState(true));
    const int matches = h.FeedMatching(K("판매"), 3);
    int most = 0;
    for (int i = 0; i < 20; ++i) { // ticks and switches on top of running scans
        h.Watch->tmrAlarmTimer();
        h.Watch->SetWatchState(true);
        most = std::max(most, h.Watch->ScansRunning);
        QTest::qWait(5);
    }
    // The highest running count seen at the samples is 1, so no tick or switch started a second
    // scan beside the first.
    QCOMPARE(most, 1);
    QVERIFY(QTest::qWaitFor(
        [&] { return static_cast<int>(h.Watch->List->Results->Count()) >= matches; }, 20000));
    QTest::qWait(500);
    QCOMPARE(static_cast<int>(h.Watch->List->Results->Count()), matches);
    // Both counts equal the fed matches, so no row was counted twice by overlapping scans.
    QCOMPARE(h.Watch->List->WatchAt(1)->ResultCount, matches);
    QCOMPARE(h.Watch->List->WatchAt(1)->AlarmedCount, matches);
}

void WatchWindowTest::badOrLostScanRepliesRaiseNoPopupAndScanningGoesOn() {
    using pelorin::test::ScriptedPeer;
    using pelorin::test::Step;
    // Every row belongs to watch 11; only the link differs, so each row is new.
    auto row = [](const std::string& link) { return ScanRecord(11, link, "2026-12-01"); };
    // One list per connection: the first reply ends in a record cut after two fields, the second
    // connection is reset after the request, and the third brings one good row.
    ScriptedPeer peer({
        {Step::ExpectRequest("FD00"),
         Step::SendReply("FD00", row("1") + "\x02" + row("2") +
                                     "\x02"
                                     "11\x01"
                                     "3\x01"
                                     "cut"),
         Step::ExpectRequest("CL06"), Step::ExpectClose()},
        {Step::ExpectRequest("FD00"), Step::Reset()},
        {Step::ExpectRequest("FD00"), Step::SendReply("FD00", row("4")),
         Step::ExpectRequest("CL06"), Step::ExpectClose()},
    });
    WatchHarness h(peer.Port());
    ui::Session().LoggedIn = true;
    ui::Session().MemberEmail = "peer@pelorin.test";
    TplSearchInfo info;
    info.Keyword = K("k&b");
    // Added locally with ID 11 so the peer's rows belong to it; the '&' checks that the keyword
    // shows literally in the alarm text.
    h.Watch->List->WatchAt(h.Watch->List->AddWatch(info))->WatchID = 11;
    auto scan = [&] {
        h.Watch->StartScan();
        QVERIFY(QTest::qWaitFor([&] { return h.Watch->ScansRunning == 0; }, 15000));
    };
    scan(); // two good rows, then a cut record
    QCOMPARE(h.Watch->List->Results->Count(), std::size_t{2});
    QCOMPARE(h.Watch->List->WatchAt(1)->ResultCount, 2);
    QCOMPARE(h.Window->rfsAlarmCount->text(), QStringLiteral("장터감시 0건"));
    QCOMPARE(h.Watch->PopupsRaised, 0);
    // The two rows before the cut record are kept, but the decode is marked failed and no popup or
    // count follows.
    QVERIFY(!h.Watch->List->LastDecode.ok);
    scan(); // the connection is lost mid-scan
    QCOMPARE(h.Watch->PopupsRaised, 0);
    QCOMPARE(h.Watch->List->Results->Count(), std::size_t{2});
    scan(); // and the next scan goes on
    QCOMPARE(h.Watch->PopupsRaised, 1);
    // The count is the entry's total: 2 rows from the first scan plus 1 from the third give "'k&b'
    // 3건".
    QCOMPARE(h.Watch->LastAlarmText, QStringLiteral("'k&b' 3건"));
    QVERIFY(peer.Wait(std::chrono::seconds(10)));
    QVERIFY2(peer.Failures().empty(), peer.Failures().empty() ? "" : peer.Failures()[0].c_str());
}

// A registration the server refuses does not stay in the tree as if watched.
void WatchWindowTest::refusedRegistrationLeavesNoEntry() {
    using pelorin::test::ScriptedPeer;
    using pelorin::test::Step;
    // Three registrations, three connections: an ERROR reply with its message, a reply that is no
    // number, and ID 77.
    ScriptedPeer peer({
        {Step::ExpectRequest("FL02"),
         Step::SendReply("FL02", "ERROR" + K("장터감시는 더 등록할 수 없습니다.")),
         Step::ExpectRequest("CL06"), Step::ExpectClose()},
        {Step::ExpectRequest("FL02"), Step::SendReply("FL02", "abc"), Step::ExpectRequest("CL06"),
         Step::ExpectClose()},
        {Step::ExpectRequest("FL02"), Step::SendReply("FL02", "77"), Step::ExpectRequest("CL06"),
         Step::ExpectClose()},
    });
    WatchHarness h(peer.Port());
    ui::Session().LoggedIn = true;
    ui::Session().MemberEmail = "peer@pelorin.test";
    // Gives the tree its nodes from an empty group list, so AddWatchEntry has a place for entries.
    h.Watch->ApplyWatchGroups({}, true);
    struct Case {
        QString keyword;
        QString message; // empty: kept
    };
    for (const Case& c :
         {Case{"카메라", "장터감시는 더 등록할 수 없습니다."},
          Case{"렌즈", "렌즈 물품을 장터감시에 등록하지 못했습니다."}, Case{"삼각대", {}}}) {
        ui::TplMessageBoxScript script;
        TplSearchInfo info;
        info.Keyword = ui::ToCp949(c.keyword);
        // The node appears at once, before the server answers; the wait ends on a message or on
        // watch 77 being found.
        h.Watch->AddWatchEntry(info);
        QVERIFY(h.Node(c.keyword + "("));
        QVERIFY(QTest::qWaitFor(
            [&] { return !script.Calls.empty() || h.Watch->List->FindWatch(77); }, 10000));
        if (c.message.isEmpty()) {
            QVERIFY(script.Calls.empty());
            QVERIFY(h.Node(c.keyword + "("));
        } else {
            // An ERROR reply's text is shown as given; a reply that is no number gets the composed
            // "could not register" message; both remove the node.
            QCOMPARE(script.Calls.at(0).Text, c.message);
            QVERIFY(!h.Node(c.keyword + "("));
        }
    }
    QCOMPARE(h.Watch->List->WatchCount(), 1);
    // The workers end (their last step runs here) and close their connections.
    QVERIFY(QTest::qWaitFor([&] { return peer.Wait(std::chrono::milliseconds(0)); }, 10000));
    QVERIFY2(peer.Failures().empty(), peer.Failures().empty() ? "" : peer.Failures()[0].c_str());
}

void WatchWindowTest::tipDialogStoresItsChoiceAndRegisters() {
    pelorin::test::TempEnvironment env;
    struct Case {
        bool tick;
        int button; // 0 OK, 1 Cancel, 2 close
        int result;
        int alarmTip;
    };
    // Each case is tick, button, exec result, AlarmTip after: ticked with OK gives 1 and writes 0;
    // unticked Cancel gives 2 and leaves 1; the close button also gives 2.
    for (const Case c :
         {Case{true, 0, 1, 0}, Case{false, 0, 1, 1}, Case{true, 2, 2, 0}, Case{false, 1, 2, 1}}) {
        ui::TfrmAlarmMsg dialog(nullptr);
        QVERIFY(!dialog.rcbAlarmTip->isChecked());
        QCOMPARE(dialog.size(), QSize(292, 274));
        // A zero delay fires inside exec's own loop, after the dialog is up.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.rcbAlarmTip->setChecked(c.tick);
            (c.button == 0   ? dialog.rbbOk
             : c.button == 1 ? dialog.rbbCancel
                             : dialog.rbbClose)
                ->click();
        });
        QCOMPARE(dialog.exec(), c.result);
        QCOMPARE(settings::AlarmTip.Read(), c.alarmTip);
    }
    // With AlarmTip 0 no dialog comes up at all.
    WatchHarness h;
    settings::AlarmTip.Write(0);
    h.Watch->ShowWatchTip();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// A search refused for maintenance while its tip dialog is up: the message
// waits until the dialog has gone instead of covering it.
void WatchWindowTest::maintenanceMessageWaitsForTheTipDialog() {
    WatchHarness h;
    QVERIFY(h.Search->LoadCategories()); // before the server goes into maintenance
    settings::AlarmTip.Write(1);
    // Categories were loaded just before, since the search bar needs them and maintenance would
    // refuse their request.
    QVERIFY(SharedServer().SetMaintenance("other"));
    ui::TplMessageBoxScript script;
    // Stays 99 if the tip never shows, which fails the check below.
    std::size_t whileTipShown = 99;
    // Runs inside the tip's modal loop: it waits for the search to finish and counts the messages
    // shown so far before cancelling.
    QTimer::singleShot(100, [&] {
        auto* tip = qobject_cast<ui::TfrmAlarmMsg*>(QApplication::activeModalWidget());
        if (!tip)
            return;
        (void)QTest::qWaitFor([&] { return !h.Search->rtcNormal->IsRunningCaption(0); }, 30000);
        QTest::qWait(100); // a message would be shown by now
        whileTipShown = script.Calls.size();
        tip->rbbCancel->click();
    });
    h.Search->rcbKeyword->setEditText(QStringLiteral("팝니다"));
    h.Search->rbbSearchClick();
    const bool shown = QTest::qWaitFor([&] { return !script.Calls.empty(); }, 5000);
    // Turned off before any check, since a failing check returns early and would leave the shared
    // server in maintenance for later tests.
    SharedServer().SetMaintenance("off");
    QCOMPARE(whileTipShown, std::size_t{0});
    QVERIFY(shown);
    QCOMPARE(script.Calls.size(), std::size_t{1});
    QVERIFY(script.Calls[0].Text.startsWith(QStringLiteral("펠로리 시스템을 점검중입니다.")));
}

void WatchWindowTest::popupSlidesUpAtTheCornerAndHidesOnAClick() {
    WatchHarness h;
    settings::PopupDelay.Write(1);
    ui::TfrmPopup* popup =
        ui::TplPopup::Start(h.Window.get(), QStringLiteral("'a&b' 2건\r\n'c' 1건"));
    QPointer<ui::TfrmPopup> guard(popup);
    QCOMPARE(popup->rulItem->text(), QStringLiteral("'a&b' 2건\n'c' 1건"));
    // The guard guards against the popup being freed; the wait ends once the popup has left x
    // -1000 and reached its full height of 121.
    QVERIFY(QTest::qWaitFor([&] { return guard && guard->x() != -1000 && guard->height() == 121; },
                            5000));
    const QRect area = popup->screen()->availableGeometry();
    // The right edge and the bottom meet the available area's corner, the width being 162.
    QCOMPARE(popup->x(), area.right() + 1 - 162);
    QCOMPARE(popup->y() + popup->height(), area.bottom() + 1);
    // Two alarms: two windows at the same corner.
    QPointer<ui::TfrmPopup> second(ui::TplPopup::Start(h.Window.get(), QStringLiteral("'d' 1건")));
    QCOMPARE(h.Window->findChildren<ui::TfrmPopup*>().size(), 2);
    // A click on the logo hides the popup at once; the delay then frees both, which QPointer shows
    // by going null.
    popup->imgLogoClick();
    QVERIFY(!popup->isVisible());
    // Freed after the delay, without sliding down.
    QVERIFY(QTest::qWaitFor([&] { return guard.isNull() && second.isNull(); }, 10000));
}

void WatchWindowTest::listsFitTheDefaultWindow() {
    WatchHarness h;
    ui::TplMemberPart* member = h.AddMemberPart();
    // Default widths first, then a size of 700x650 for every page to fit.
    h.Window->LoadWindowLayout(); // the default widths
    h.Window->resize(700, 650);
    QVERIFY(QTest::qWaitForWindowExposed(h.Window.get()));
    struct Page {
        int page;
        ui::TplResultList* list;
    };
    const Page pages[] = {{ui::PageNormal, h.Search->rlvNormal},
                          {ui::PageAlarm, h.Watch->rlvAlarm},
                          {ui::PageInterest, member->rlvInterest}};
    for (const Page& p : pages) {
        h.Window->SwitchPage(p.page);
        QCoreApplication::processEvents();
        QVERIFY(p.list->isVisible());
        // Every column shows in full, even once rows call for a scroll bar.
        const int bar = p.list->verticalScrollBar()->isVisible()
                            ? 0
                            : p.list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // With no scroll bar yet shown, its width is kept free, e.g. a 600-pixel viewport and a
        // 17-pixel bar leave 583 for the header.
        QVERIFY2(p.list->header()->length() <= p.list->viewport()->width() - bar,
                 qPrintable(p.list->objectName() + ": " +
                            QString::number(p.list->header()->length()) + " in " +
                            QString::number(p.list->viewport()->width() - bar)));
    }
    // Nothing chosen in the tree: the list starts level with it, no blank
    // band above; a chosen entry shows its conditions there. (The interest
    // page folded the conditions panel away: open it again.)
    h.Window->SwitchPage(ui::PageNormal);
    // "↑" is the open state; any other text means folded, and the click opens it.
    if (h.Search->rbtSearchInfo->text() != QStringLiteral("↑"))
        h.Search->rbtSearchInfoClick();
    QCOMPARE(h.Search->rpnSearchInfo->height(), 56);
    h.Window->SwitchPage(ui::PageAlarm);
    QCoreApplication::processEvents();
    // Tops are compared in window coordinates, within 3 pixels of the tree's top.
    const auto top = [&](QWidget* w) { return w->mapTo(h.Window.get(), QPoint(0, 0)).y(); };
    QVERIFY2(std::abs(top(h.Watch->rlvAlarm) - top(h.Watch->rtvAlarm)) <= 3,
             qPrintable(QString::number(top(h.Watch->rlvAlarm) - top(h.Watch->rtvAlarm))));
    TplSearchInfo info = h.Conditions(QStringLiteral("노트북"));
    h.Search->ShowSearchConditions(info);
    QCoreApplication::processEvents();
    QVERIFY(h.Search->rpnSearchInfo->isVisible());
    // The conditions panel pushes the list below the keyword label.
    QTRY_VERIFY(top(h.Watch->rlvAlarm) > top(h.Search->rlbKD));
    h.Search->ResetSearchConditions();
    QCoreApplication::processEvents();
    // After the reset the list is level with the tree again.
    QTRY_VERIFY(std::abs(top(h.Watch->rlvAlarm) - top(h.Watch->rtvAlarm)) <= 3);
}

void WatchWindowTest::tabOnTheSearchPageNeverReachesTheTree() {
    WatchHarness h;
    QVERIFY(QTest::qWaitForWindowActive(h.Window.get()));
    h.Search->rcbKeyword->setEditText(QStringLiteral("노트북"));
    h.Search->rcbKeyword->setFocus();
    // 60 Tabs go round the search page's focus chain more than once; the tree, on a hidden page,
    // must never get focus.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != h.Watch->rtvAlarm);
    }
    // Nothing chose a tree node behind the user's back.
    QCOMPARE(h.Search->rcbKeyword->currentText(), QStringLiteral("노트북"));
    // The tree is still there and shows once its page is chosen.
    h.Window->SwitchPage(ui::PageAlarm);
    QVERIFY(h.Watch->rtvAlarm->isVisible());
}
