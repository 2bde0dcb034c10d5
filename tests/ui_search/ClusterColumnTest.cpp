/*
 * Tests the last column of the result list model, which shows item clusters. The data-driven test
 * builds a model with one row and a view on it. It may tell the model a cluster, then checks
 * whether the view shows the column, its display text and the lines of its tooltip. The second
 * test pushes one item to three markets on the shared server. It then searches in the harness and
 * waits for the clustersAdded signal that follows the rows.
 */
#include "ClusterColumnTest.h"

#include "RowBuilder.h"
#include "SearchHarness.h"
#include "support/MarketPush.h"
#include "ui/search/ResultList.h"

#include <QtTest>
#include <ctime>

// This lets QTest::addColumn and QFETCH carry ListingCluster values in data rows.
Q_DECLARE_METATYPE(pelorin::search::ListingCluster)

using namespace pelorin;
using namespace pelorin::test;
using ui::TplResultListModel;

namespace {

// Seconds per day. It is used to set FirstSeen and the seller's time back from now.
constexpr std::int64_t kDay = 86400;

// FirstSeen is taken relative to now, so the expected text for 12 days stays right on any run
// date. In the data below, a previousPrice of 0 adds no earlier-price part to the text.
search::ListingCluster Cluster(int markets, int reposts, std::int64_t previousPrice, bool seller) {
    search::ListingCluster c;
    c.LinkID = 1; // the rows RowBuilder makes
    c.ClusterID = 1;
    c.Markets = markets;
    c.Reposts = reposts;
    c.FirstSeen = std::time(nullptr) - 12 * kDay;
    c.Price = 90000;
    c.PreviousPrice = previousPrice;
    if (seller)
        c.Seller = search::SellerSignals{"camp_kim", std::time(nullptr) - 40 * kDay, 12, 3, 0};
    return c;
}

} // namespace

void ClusterColumnTest::columnShowsTheClusterLine_data() {
    QTest::addColumn<bool>("told");
    QTest::addColumn<search::ListingCluster>("cluster");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tipLine2");
    // Rows: nothing told keeps the column hidden, and so does a cluster with one market and no
    // reposts or price change. Richer clusters show the line, and a known seller adds a second
    // tooltip line.
    QTest::newRow("server without clusters")
        << false << search::ListingCluster{} << false << QString() << QString();
    QTest::newRow("a listing alone, same price")
        << true << Cluster(1, 0, 0, false) << false << QString() << QString();
    QTest::newRow("three markets, reposted, cheaper, seller known")
        << true << Cluster(3, 2, 120000, true) << true
        << QStringLiteral("3곳 · 끌올 2회 · 처음 12일 전 · 이전 가격 120,000원")
        << QStringLiteral("판매자 camp_kim");
    QTest::newRow("two markets, seller unknown")
        << true << Cluster(2, 0, 0, false) << true << QStringLiteral("2곳 · 처음 12일 전")
        << QString();
}

void ClusterColumnTest::columnShowsTheClusterLine() {
    QFETCH(bool, told);
    QFETCH(search::ListingCluster, cluster);
    QFETCH(bool, shown);
    QFETCH(QString, text);
    QFETCH(QString, tipLine2);
    auto table = std::make_shared<ResultTable>();
    AddRow(*table, {});
    TplResultListModel model;
    ui::TplResultList list(&model, nullptr);
    model.SetRows(table, {0}, {{}});
    // The cluster column is the model's last column, and it starts hidden.
    const int column = model.columnCount() - 1;
    QVERIFY(list.isColumnHidden(column));
    if (told)
        model.AddClusters({{cluster.LinkID, cluster}});
    QCOMPARE(!list.isColumnHidden(column), shown);
    QCOMPARE(model.data(model.index(0, column), Qt::DisplayRole).toString(), text);
    // The tooltip's first line repeats the display text. A second line exists only when tipLine2
    // is expected, and then it starts with it.
    const QStringList tip =
        model.data(model.index(0, column), Qt::ToolTipRole).toString().split(QChar('\n'));
    QCOMPARE(tip.value(0), text);
    QVERIFY2(tip.value(1).startsWith(tipLine2), qPrintable(tip.join(" / ")));
    QCOMPARE(tip.size() > 1, !tipLine2.isEmpty());
    // The other columns read as they always did.
    QCOMPARE(model.Text(0, TplResultListModel::ColSubject), QStringLiteral("subject"));
    // Sorting on the cluster column must leave the single row in place.
    model.sort(column); // the cluster column does not sort
    QCOMPARE(model.rowCount(), 1);
}

void ClusterColumnTest::searchFetchesClustersAfterTheRows() {
    // One lantern on three markets, by the same seller.
    QVERIFY(PushToMarkets(SharedServer(), {"랜턴캠핑장터", "랜턴중고나라", "랜턴알뜰마켓"},
                          {"lantern-", "반딧불랜턴 팝니다", "lamp_lee", "30000"}));
    SearchHarness h;
    QSignalSpy added(h.Part->NormalRows, &TplResultListModel::clustersAdded);
    h.Search(QStringLiteral("반딧불랜턴"));
    QVERIFY(h.WaitForEnd(0));
    // The rows are there before their clusters.
    QCOMPARE(h.Rows(), 3);
    // The signal may already have fired before wait starts, and count covers that case.
    QVERIFY(added.wait(10000) || added.count() > 0);
    const int column = h.Part->NormalRows->columnCount() - 1;
    QVERIFY(!h.Part->rlvNormal->isColumnHidden(column));
    for (int row = 0; row < 3; ++row) {
        QVERIFY2(h.Part->NormalRows->ClusterText(row).startsWith(QStringLiteral("3곳")),
                 qPrintable(h.Part->NormalRows->ClusterText(row)));
        QVERIFY(h.Part->NormalRows->ClusterTip(row).contains(QStringLiteral("판매자 lamp_lee")));
    }
}
