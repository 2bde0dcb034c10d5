/*
 * Tests the price-history dialog. The first test starts it against a ScriptedPeer that expects
 * FC00, waits 300 ms and then replies, or points it at port 1 with no peer. It checks the state
 * text for each reply. The second test pushes listings to the shared server, opens the dialog from
 * the row menu and reads its rows. The dialog is modal there, so WhenAnswered queues the checks to
 * run from the event loop while the dialog is open.
 */
#include "PriceHistoryTest.h"

#include "SearchHarness.h"
#include "core/common/Cp949.h"
#include "support/MarketPush.h"
#include "support/ScriptedPeer.h"
#include "ui/search/PriceHistory.h"
#include "ui/search/ResultList.h"

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// Runs check on the price-history dialog once it is open and has its
// answer, then presses key in its list; the dialog must close.
void WhenAnswered(Qt::Key key, std::function<void(ui::TfrmPriceHistory&)> check, bool& closed) {
    // closed is reset here, so a stale true from an earlier call cannot pass.
    closed = false;
    // Zero delay queues the lambda. The caller checks closed right after the menu click returns,
    // so the lambda runs while that click still has the dialog open.
    QTimer::singleShot(0, [key, check = std::move(check), &closed] {
        ui::TfrmPriceHistory* dialog = nullptr;
        // The lambda polls for up to 15 s for a modal TfrmPriceHistory that has its answer. On
        // time-out it returns without pressing anything, and closed stays false.
        if (!QTest::qWaitFor(
                [&] {
                    dialog = qobject_cast<ui::TfrmPriceHistory*>(QApplication::activeModalWidget());
                    return dialog && !dialog->Waiting();
                },
                15000))
            return;
        check(*dialog);
        // The key goes to the history list when the list is shown, and otherwise to the close
        // button.
        QTest::keyClick(dialog->rlvHistory->isVisible() ? static_cast<QWidget*>(dialog->rlvHistory)
                                                        : dialog->rbtClose,
                        key);
        // closed is true only if the key really hid the dialog.
        closed = !dialog->isVisible();
    });
}

} // namespace

void PriceHistoryTest::dialogSaysWhyThereIsNoHistory_data() {
    QTest::addColumn<QString>("reply"); // FC00's reply; "-" for no server at all
    QTest::addColumn<QString>("says");
    QTest::newRow("a server without FC00")
        << QStringLiteral("ERRORUNKNOWN_REQUEST") << QStringLiteral("알려주지 않습니다");
    QTest::newRow("a listing in no cluster") << QString() << QStringLiteral("아직 없습니다");
    // The literal is split so that the 3 is not read as part of the \x01 hex escape.
    QTest::newRow("a cut record") << QStringLiteral("17\x01"
                                                    "3")
                                  << QStringLiteral("가져오지 못했습니다");
    QTest::newRow("no server") << QStringLiteral("-") << QStringLiteral("가져오지 못했습니다");
}

void PriceHistoryTest::dialogSaysWhyThereIsNoHistory() {
    QFETCH(QString, reply);
    QFETCH(QString, says);
    const bool noServer = reply == QStringLiteral("-");
    ScriptedPeer peer({{Step::ExpectRequest("FC00"), Step::Delay(std::chrono::milliseconds(300)),
                        Step::SendReply("FC00", Utf8ToCp949(reply.toStdString())), Step::Close()}},
                      std::chrono::milliseconds(noServer ? 1 : 20000));
    const int port = noServer ? 1 : peer.Port();
    // Every server port lookup now returns port. It is reset to nullptr once the answer is in, so
    // later tests get the normal mapping.
    net::SetServerPortMapForTesting([port](int) { return port; });
    ui::TfrmPriceHistory dialog(nullptr, QStringLiteral("은하수버너 팝니다"));
    dialog.show();
    dialog.Start("127.0.0.1", "1.0.0.1506", 17);
    // Waiting, the dialog says so and shows its progress.
    QVERIFY(dialog.Waiting());
    QVERIFY(dialog.rpbBusy->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !dialog.Waiting(); }, 10000));
    net::SetServerPortMapForTesting(nullptr);
    QVERIFY2(dialog.rlbState->text().contains(says), qPrintable(dialog.rlbState->text()));
    QVERIFY(!dialog.rpbBusy->isVisible());
    QVERIFY(!dialog.rlvHistory->isVisible());
    // With the history list hidden, Return reaches the close button and closes the dialog.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
}

void PriceHistoryTest::rowMenuOpensTheItemsPrices() {
    // A stove on two markets, then once more on the first, 10 % cheaper.
    QVERIFY(PushToMarkets(SharedServer(), {"이력캠핑장터", "이력중고나라"},
                          {"stove-", "별빛버너 팝니다", "stove_kim", "100000"}));
    // A second listing of the same item on the first market gives the search three rows and the
    // history a later, lower price.
    QVERIFY(PushToMarkets(
        SharedServer(), {"이력캠핑장터"},
        {"stove2-", "[끌올] 별빛버너 팝니다", "stove_kim", "90000", "2026-12-13T10:30:00+09:00"}));
    SearchHarness h;
    h.Search(QStringLiteral("별빛버너"));
    QVERIFY(h.WaitForEnd(0));
    QCOMPARE(h.Rows(), 3);
    h.Part->rlvNormal->selectRow(0);
    // With a row selected, the popup shows the price-history entry.
    h.Part->pumItemPopup();
    QVERIFY(h.Part->mnuPriceHistory->isVisible());

    // Enter closes it, and so does Esc on the next opening.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QStringList prices, changes;
        QString facts;
        bool closed = false;
        WhenAnswered(
            key,
            [&](ui::TfrmPriceHistory& d) {
                for (int i = 0; i < d.rlvHistory->topLevelItemCount(); ++i) {
                    prices << d.rlvHistory->topLevelItem(i)->text(1);
                    changes << d.rlvHistory->topLevelItem(i)->text(2);
                }
                facts = d.rlbCluster->text();
            },
            closed);
        h.Part->mnuPriceHistoryClick();
        QVERIFY(closed);
        // The change is measured from 100,000 to 90,000, which is -10,000, and 10,000 / 100,000 is
        // 10.0%.
        QVERIFY2(prices.size() >= 2, qPrintable(prices.join(',')));
        QCOMPARE(prices.first(), QStringLiteral("100,000원"));
        QCOMPARE(prices.last(), QStringLiteral("90,000원"));
        QCOMPARE(changes.last(), QStringLiteral("-10,000원 (-10.0%)"));
        QVERIFY2(facts.startsWith(QStringLiteral("2곳")), qPrintable(facts));
        QVERIFY2(facts.contains(QStringLiteral("판매자 stove_kim")), qPrintable(facts));
    }

    // No row selected: nothing to ask about.
    h.Part->rlvNormal->clearSelection();
    h.Part->pumItemPopup();
    // Without a selected row, the entry stays hidden.
    QVERIFY(!h.Part->mnuPriceHistory->isVisible());
}
