// The item clusters on the watch page: the line the popup adds, and the
// popup and the list of a scan whose listings three markets carry.
#include "WatchHarness.h"
#include "WatchWindowTest.h"
#include "support/MarketPush.h"
#include "support/ScriptedPeer.h"
#include "ui/search/DetailControls.h"
#include "ui/watch/Popup.h"
#include "ui/watch/WatchAlerts.h"

#include <QCheckBox>
#include <QSpinBox>
#include <ctime>
#include <functional>
#include <optional>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Runs act on the alert-settings dialog once it is open. The settings are
// read from the server first, so a timer looks for it (a nested wait here
// would hold up the read it waits for).
void WhenAlertsDialog(std::function<void(ui::TfrmWatchAlerts&)> act) {
    // The timer has no parent and polls every 20 ms until the dialog is modal, then stops and
    // deletes itself before calling act, so a nested loop inside act cannot run act a second time.
    auto* look = new QTimer;
    look->setInterval(20);
    QObject::connect(look, &QTimer::timeout, [look, act = std::move(act)] {
        auto* dialog = qobject_cast<ui::TfrmWatchAlerts*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        look->stop();
        look->deleteLater();
        act(*dialog);
    });
    look->start();
}

} // namespace

// AlarmClusterText gives nothing for a lone listing on one market, a market line for a
// cross-posted or reposted one, a seller line when seller signals exist, and both joined by CRLF
// with the market line first.
void WatchWindowTest::popupLineOfACluster() {
    const std::int64_t now = std::time(nullptr);
    search::ListingCluster alone;
    alone.Markets = 1;
    alone.FirstSeen = now;
    search::ListingCluster crossPosted = alone;
    crossPosted.Markets = 3;
    crossPosted.Reposts = 2;
    search::ListingCluster sellerOnly = alone;
    sellerOnly.Seller = search::SellerSignals{"camp_kim", now, 12, 3, 2};
    search::ListingCluster both = crossPosted;
    both.Seller = sellerOnly.Seller;
    const struct {
        const char* name;
        search::ListingCluster cluster;
        QString text;
    } cases[] = {
        {"nothing to say", alone, QString()},
        {"cluster only", crossPosted, QStringLiteral("3곳 · 끌올 2회 · 처음 오늘")},
        {"seller only", sellerOnly, QStringLiteral("판매자 camp_kim")},
        {"both, a line each", both,
         QStringLiteral("3곳 · 끌올 2회 · 처음 오늘\r\n판매자 camp_kim")},
    };
    for (const auto& c : cases) {
        const QString text = ui::AlarmClusterText(c.cluster);
        // Only the start is compared, so extra seller fields after the handle pass; the emptiness
        // check still fails any text where none was wanted.
        QVERIFY2(text.startsWith(c.text), qPrintable(QString(c.name) + ": " + text));
        QCOMPARE(text.isEmpty(), c.text.isEmpty());
    }
}

// Rows: no lines at all, two full lines, and a seller handle too long for one line that must wrap
// without being cut off.
void WatchWindowTest::popupShowsTheClusterLinesWholeBelowItsText_data() {
    QTest::addColumn<QString>("lines");
    QTest::newRow("no cluster: the popup as it always was") << QString();
    QTest::newRow("cluster and seller")
        << QStringLiteral("3곳 · 끌올 2회 · 처음 12일 전 · 이전 가격 120,000원\r\n"
                          "판매자 camp_kim · 처음 40일 전 · 30일간 12건 · 3곳 · 사기신고 2건");
    QTest::newRow("a seller handle longer than a line")
        << QStringLiteral("2곳 · 처음 오늘\r\n판매자 a_very_long_handle_of_a_seller_2026 · "
                          "처음 오늘 · 30일간 1건 · 1곳");
}

void WatchWindowTest::popupShowsTheClusterLinesWholeBelowItsText() {
    QFETCH(QString, lines);
    WatchHarness h;
    settings::PopupDelay.Write(3);
    QPointer<ui::TfrmPopup> popup(
        ui::TplPopup::Start(h.Window.get(), QStringLiteral("'캠핑의자' 2건\r\n'텐트' 1건")));
    // The lines come while the popup is fully shown: it grows upward.
    QVERIFY(QTest::qWaitFor([&] { return popup && popup->x() != -1000 && popup->height() == 121; },
                            5000));
    // The bottom edge is held fixed: added lines make the popup taller by moving its top up, while
    // the width stays 162.
    const int bottom = popup->y() + popup->height();
    popup->SetClusterText(lines);
    QCOMPARE(popup->width(), 162);
    QCOMPARE(popup->height(), popup->FullHeight());
    QCOMPARE(popup->y() + popup->height(), bottom);
    QCOMPARE(popup->FullHeight() > 121, !lines.isEmpty());
    QCOMPARE(popup->rlbCluster->isVisible(), !lines.isEmpty());
    const auto place = [&](QWidget* w) { return QRect(w->mapTo(popup, QPoint()), w->size()); };
    // The second text label stays at (8, 94) whether or not lines are shown, so the lines are
    // added below it and never push it.
    QCOMPARE(place(popup->rlbText2).topLeft(), QPoint(8, 94));
    if (!lines.isEmpty()) {
        const QRect text2 = place(popup->rlbText2);
        const QRect cluster = place(popup->rlbCluster);
        QVERIFY2(cluster.top() >= text2.bottom(), "the lines sit below 이 등록되었습니다.");
        QVERIFY(popup->rect().contains(cluster));
        QVERIFY(place(popup->rlbCluster->parentWidget()).contains(cluster));
        // Every line is there whole: the label is as high as its wrapped text.
        QVERIFY(popup->rlbCluster->heightForWidth(cluster.width()) <= cluster.height());
        // The label shows the CRLF breaks as plain newlines, and its tooltip carries the same
        // text.
        QCOMPARE(popup->rlbCluster->text(), QString(lines).replace("\r\n", "\n"));
        QCOMPARE(popup->rlbCluster->toolTip(), popup->rlbCluster->text());
    }
    // The lines gone again, the popup is its own size again.
    popup->SetClusterText(QString());
    QCOMPARE(popup->height(), 121);
    QVERIFY(!popup->rlbCluster->isVisible());
}

// Three markets carry one listing from one seller; a search finds the three rows, they are copied
// into the watch list as a scan would add them, and an alarm for three rows must name the market
// count and the seller in both the alarm text and the popup.
void WatchWindowTest::popupAndListShowTheClusterOfNewRows() {
    QVERIFY(PushToMarkets(SharedServer(), {"등불캠핑장터", "등불중고나라", "등불알뜰마켓"},
                          {"lamp-", "은하수등불 팝니다", "lamp_lee", "30000"}));
    WatchHarness h;
    settings::PopupDelay.Write(10); // the popup stays while the test looks at it
    // The listings as a search finds them, then as a scan would collect them.
    h.Search->DetailCombos[search::DC_TERM]->setCurrentIndex(3);
    h.Search->rcbKeyword->setEditText(QStringLiteral("은하수등불"));
    h.Search->rbbSearchClick();
    h.Search->tmrSearchTimer();
    // The search has finished once the first result tab no longer shows its running caption.
    QVERIFY(QTest::qWaitFor([&] { return !h.Search->rtcNormal->IsRunningCaption(0); }, 30000));
    const ResultTable* found = h.Search->NormalRows->Table();
    QVERIFY(found);
    QCOMPARE(found->Count(), std::size_t{3});
    {
        // The rows are appended while holding the window's ListFillLock.
        std::lock_guard lock(h.Window->ListFillLock);
        for (const ResultTable::Row row : found->AllRows())
            h.Watch->List->Results->Append(found->Values(row));
    }
    h.Watch->RaiseWatchAlarm(3);
    QVERIFY(QTest::qWaitFor([&] { return h.Watch->LastAlarmText.contains(QStringLiteral("3곳")); },
                            10000));
    QVERIFY2(h.Watch->LastAlarmText.contains(QStringLiteral("판매자 lamp_lee")),
             qPrintable(h.Watch->LastAlarmText));
    const QList<ui::TfrmPopup*> popups = h.Window->findChildren<ui::TfrmPopup*>();
    QVERIFY(!popups.isEmpty());
    QVERIFY(popups.last()->rlbCluster->text().contains(QStringLiteral("판매자 lamp_lee")));
    // The alarm rows must also hold the cluster data behind the popup line.
    QVERIFY(h.Watch->AlarmRows->HasClusters());
}

// Each case opens the alert dialog from the tree menu, types a threshold and confirms or cancels;
// AlertsByWatch then holds what the server accepted, and a message box appears only on a refusal.
void WatchWindowTest::alertSettingsGoToTheServerFromTheTreeMenu() {
    WatchHarness h;
    h.Login();
    const int id = h.RegisterOnServer(QStringLiteral("캠핑의자"));
    QVERIFY(id > 0);
    h.StartMemberSession();
    ui::TplAlarmNode* entry = h.Node(QStringLiteral("캠핑의자"));
    QVERIFY(entry && entry->Entry);
    h.Watch->rtvAlarm->setCurrentItem(entry);
    QVERIFY(h.Watch->pumTreePopup());
    QVERIFY(h.Watch->mnuAlerts->isVisible());

    const struct {
        const char* name;
        int watchId; // the entry's id, or one the server does not know
        bool once;
        int percent; // typed into the threshold box
        Qt::Key key;
        ui::TplWatchAlerts kept; // what the dialog shows next time
        bool refused;
    } cases[] = {
        {"every listing, 10 % drops", id, false, 10, Qt::Key_Return, {false, 10}, false},
        {"escape changes nothing", id, true, 30, Qt::Key_Escape, {false, 10}, false},
        {"a digit past the highest (90) is not taken",
         id,
         true,
         95,
         Qt::Key_Return,
         {true, 9},
         false},
        {"an unknown watch is refused", 999999, false, 5, Qt::Key_Return, {}, true},
    };
    // The cases run in order against one watch: the escape case must keep the first case's 10 %,
    // and 95 typed into a box whose highest value is 90 keeps only its first digit, 9.
    for (const auto& c : cases) {
        entry->Entry->WatchID = c.watchId;
        // The script seam answers any message box without blocking and records whether one was
        // asked for.
        ui::TplMessageBoxScript boxes;
        WhenAlertsDialog([&](ui::TfrmWatchAlerts& dialog) {
            dialog.rcbOnce->setChecked(c.once);
            dialog.rspPriceDrop->selectAll();
            QTest::keyClicks(dialog.rspPriceDrop, QString::number(c.percent));
            QTest::keyClick(dialog.rspPriceDrop, c.key);
        });
        // mnuAlertsClick returns only after the key sent by the timer's action has closed the
        // dialog.
        h.Watch->mnuAlertsClick();
        const auto kept = h.Watch->AlertsByWatch.find(c.watchId);
        // A refused case may leave no entry at all, so the stored value is compared only when the
        // case was accepted.
        QVERIFY2(kept != h.Watch->AlertsByWatch.end() || c.refused, c.name);
        if (!c.refused)
            QVERIFY2(kept->second == c.kept, c.name);
        QCOMPARE(!boxes.Calls.empty(), c.refused);
    }
}

// Another client stores 25 % for every listing through FA02 first, and AlertsByWatch is cleared
// each time, so the dialog must show what it reads from the server, not a saved local copy.
void WatchWindowTest::alertSettingsDialogOpensOnTheStoredSettings() {
    WatchHarness h;
    h.Login();
    const int id = h.RegisterOnServer(QStringLiteral("등산화"));
    QVERIFY(id > 0);
    h.StartMemberSession();
    ui::TplAlarmNode* entry = h.Node(QStringLiteral("등산화"));
    QVERIFY(entry && entry->Entry);
    h.Watch->rtvAlarm->setCurrentItem(entry);
    // Another client (pelorin-cli) gave the watch its settings.
    std::string reply;
    QVERIFY(Ask(net::BuildRequest("", "FA02", {std::to_string(id), "1", "25"}), reply));
    QCOMPARE(reply, std::string("0"));

    const struct {
        const char* name;
        bool serverKnowsFA00;
        ui::TplWatchAlerts shown;
    } cases[] = {
        {"the stored settings", true, {false, 25}},
        {"a server without FA00: the default, and no message", false, {true, 0}},
    };
    for (const auto& c : cases) {
        h.Watch->AlertsByWatch.clear(); // as in a window that never saved any
        // The peer answers FA00 as an unknown request, and connections go to it only in the second
        // case; its timeout is 1 ms in the case that never connects to it.
        ScriptedPeer peer({{Step::ExpectRequest("FA00"),
                            Step::SendReply("FA00", "ERRORUNKNOWN_REQUEST"), Step::Close()}},
                          std::chrono::milliseconds(c.serverKnowsFA00 ? 1 : 20000));
        if (!c.serverKnowsFA00) {
            const int port = peer.Port();
            // Every server port now maps to the peer, so the dialog's FA00 read reaches it and
            // must fall back to the default without a message box.
            net::SetServerPortMapForTesting([port](int) { return port; });
        }
        ui::TplMessageBoxScript boxes;
        std::optional<ui::TplWatchAlerts> shown;
        WhenAlertsDialog([&](ui::TfrmWatchAlerts& dialog) {
            shown = dialog.Alerts();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        h.Watch->mnuAlertsClick();
        // The port map goes back to the shared server before the next case and before the checks
        // can return early.
        const int port = SharedServer().tcpPort;
        net::SetServerPortMapForTesting([port](int) { return port; });
        QVERIFY2(shown && *shown == c.shown, c.name);
        QVERIFY2(boxes.Calls.empty(), c.name);
    }
}
