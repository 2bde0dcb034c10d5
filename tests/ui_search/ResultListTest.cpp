/*
 * Tests the result list model and its view over ResultTables that AddRow fills. ShownList ties a
 * table, a model filled from it, and a shown view together. The tests click column headers, fill
 * pages, move the mouse over rows and grab the header as images. TplResultList::SortColumn() is
 * assignable and shared by all lists. Each sorting test sets it to 0 first, so an earlier test's
 * sort column cannot change what the first click does.
 */
#include "ResultListTest.h"

#include "RowBuilder.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace pelorin;
using namespace pelorin::ui;
using pelorin::test::AddRow;
using pelorin::test::RowSpec;

namespace {

// Returns the texts of one column in the order the model shows its rows.
QStringList Column(const TplResultListModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.Text(row, column));
    return texts;
}

// Members are built in declaration order, so Model exists before View takes its address, and View
// is destroyed first.
struct ShownList {
    explicit ShownList(std::shared_ptr<ResultTable> table) : Table(std::move(table)) {
        Model.SetTable(Table);
        Model.Fill(search::FillMode::RefillAll);
        // A sized, shown view gives rows real geometry for visualRect, mouse moves and header
        // grabs.
        View.resize(700, 400);
        View.show();
    }
    std::shared_ptr<ResultTable> Table;
    TplResultListModel Model;
    TplResultList View{&Model, nullptr};
};

} // namespace

void ResultListTest::priceSortPutsUnpricedRowsLastBothWays() {
    auto table = std::make_shared<ResultTable>();
    for (const char* price : {"30,000원", "본문 참조", "1,000원", "본문 참조", "500,000원"})
        AddRow(*table, {.price = price});
    ShownList list(table);
    const QString unpriced = QStringLiteral("본문 참조");

    // With the sort column reset, the first click on price counts as a new column and sorts
    // ascending; the second click reverses the order.
    TplResultList::SortColumn() = 0;
    list.View.rlvNormalColumnClick(TplResultListModel::ColPrice);
    QCOMPARE(Column(list.Model, TplResultListModel::ColPrice),
             (QStringList{"1,000원", "30,000원", "500,000원", unpriced, unpriced}));
    QCOMPARE(list.View.header()->sortIndicatorOrder(), Qt::AscendingOrder);

    list.View.rlvNormalColumnClick(TplResultListModel::ColPrice);
    QCOMPARE(Column(list.Model, TplResultListModel::ColPrice),
             (QStringList{"500,000원", "30,000원", "1,000원", unpriced, unpriced}));
    QCOMPARE(list.View.header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Another column starts ascending again.
    list.View.rlvNormalColumnClick(TplResultListModel::ColSubject);
    QVERIFY(list.View.Ascending);
}

void ResultListTest::textColumnsSortWithoutLetterCase() {
    auto table = std::make_shared<ResultTable>();
    for (const char* subject : {"beta", "Alpha", "gamma", "ALPHA2"})
        AddRow(*table, {.subject = subject});
    ShownList list(table);
    TplResultList::SortColumn() = 0;
    // Comparison ignores letter case, so "Alpha" sorts before "ALPHA2" as "alpha" before "alpha2",
    // and then "beta" and "gamma" follow.
    list.View.rlvNormalColumnClick(TplResultListModel::ColSubject);
    QCOMPARE(Column(list.Model, TplResultListModel::ColSubject),
             (QStringList{"Alpha", "ALPHA2", "beta", "gamma"}));
}

void ResultListTest::cheatIconsAndHint_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<QString>("hint");
    // Rows: counts up to 200 with a number show the icon and the hint. 201, a missing number, or 0
    // show neither.
    QTest::newRow("five reports") << "01012345678"
                                  << "5" << true << QStringLiteral("더치트 5건");
    QTest::newRow("two hundred") << "01012345678"
                                 << "200" << true << QStringLiteral("더치트 200건");
    QTest::newRow("201 reports") << "01012345678"
                                 << "201" << false << QString();
    QTest::newRow("reports without a number") << ""
                                              << "5" << false << QString();
    QTest::newRow("no reports") << "01012345678"
                                << "0" << false << QString();
}

void ResultListTest::cheatIconsAndHint() {
    QFETCH(QString, number);
    QFETCH(QString, count);
    QFETCH(bool, icon);
    QFETCH(QString, hint);
    auto table = std::make_shared<ResultTable>();
    AddRow(*table, {.cheatNumber = number.toStdString(), .cheatCount = count.toStdString()});
    AddRow(*table, {}); // a row without reports
    ShownList list(table);
    QVERIFY(QTest::qWaitForWindowExposed(&list.View));

    // A decoration in column 0 exists only when the icon is expected.
    const QVariant picture = list.Model.data(list.Model.index(0, 0), Qt::DecorationRole);
    QCOMPARE(picture.isValid(), icon);

    // Away from every row, then over the first one.
    list.View.rlvNormalMouseMove(QPoint(5, list.View.viewport()->height() - 2));
    const QRect first = list.View.visualRect(list.Model.index(0, 5));
    list.View.rlvNormalMouseMove(first.center());
    // The hint window may never have been made, hence the null check.
    QLabel* window = TplResultList::CheatHintWindow();
    if (hint.isEmpty()) {
        QVERIFY(!window || !window->isVisible());
        return;
    }
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->text(), hint);
    // A row without reports hides it again.
    list.View.rlvNormalMouseMove(list.View.visualRect(list.Model.index(1, 5)).center());
    QVERIFY(!window->isVisible());
}

void ResultListTest::appendPageInsertsOnlyTheNewRows() {
    auto table = std::make_shared<ResultTable>();
    table->Marker = 1;
    for (int i = 0; i < 3; ++i)
        AddRow(*table, {.page = 1});
    ShownList list(table);
    QCOMPARE(list.Model.rowCount(), 3);

    QSignalSpy inserted(&list.Model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&list.Model, &QAbstractItemModel::modelReset);
    table->Marker = 2;
    for (int i = 0; i < 4; ++i)
        AddRow(*table, {.page = 2});
    QVERIFY(list.Model.Fill(search::FillMode::AppendPage));
    QCOMPARE(inserted.count(), 1);
    // rowsInserted carries the parent, the first row and the last row. The 4 new rows after 3 old
    // ones are rows 3 to 6, in one signal and with no reset.
    QCOMPARE(inserted[0][1].toInt(), 3);
    QCOMPARE(inserted[0][2].toInt(), 6);
    QCOMPARE(reset.count(), 0);

    // A price that is no number stops the page there.
    table->Marker = 3;
    AddRow(*table, {.regDate = "2026-12-03", .page = 3});
    AddRow(*table, {.price = "협의", .regDate = "2026-12-02", .page = 3});
    // 3 + 4 rows plus only the first row of page 3 makes 8. Fill returns false when it stops at
    // the price that is no number.
    QVERIFY(!list.Model.Fill(search::FillMode::AppendPage));
    QCOMPARE(list.Model.rowCount(), 8);
}

void ResultListTest::sortKeepsTheSelectedRow() {
    auto table = std::make_shared<ResultTable>();
    for (const char* subject : {"c", "a", "b"})
        AddRow(*table, {.subject = subject});
    ShownList list(table);
    list.View.setCurrentIndex(list.Model.index(0, 5)); // "c"
    TplResultList::SortColumn() = 0;
    list.View.rlvNormalColumnClick(TplResultListModel::ColSubject);
    // The current row follows its item: "c" moves from row 0 to row 2 after sorting a, b, c.
    QCOMPARE(list.View.SelectedRow(), 2);
    QCOMPARE(list.Model.Text(list.View.SelectedRow(), 5), QStringLiteral("c"));
}

namespace {

// Rows of pixels that differ between two pictures of the same size, as the
// number of differing pixels per row, from the first such row to the last.
QList<int> DifferingRows(const QImage& a, const QImage& b) {
    QList<int> rows;
    for (int y = 0; y < a.height(); ++y) {
        int n = 0;
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
        if (n > 0 || !rows.isEmpty())
            rows.append(n);
    }
    while (!rows.isEmpty() && rows.back() == 0)
        rows.removeLast();
    return rows;
}

} // namespace

void ResultListTest::sortArrowPointsUpForAscending_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("pointsUp");
    QTest::newRow("ascending") << int(Qt::AscendingOrder) << true;
    QTest::newRow("descending") << int(Qt::DescendingOrder) << false;
}

void ResultListTest::sortArrowPointsUpForAscending() {
    QFETCH(int, order);
    QFETCH(bool, pointsUp);
    auto table = std::make_shared<ResultTable>();
    AddRow(*table, {});
    ShownList list(table);
    QHeaderView* header = list.View.header();
    const QImage plain = header->grab().toImage();
    header->setSortIndicator(TplResultListModel::ColSubject, Qt::SortOrder(order));
    const QImage sorted = header->grab().toImage();
    // The arrow is what changed; an arrow pointing up is narrow at its top.
    const QList<int> arrow = DifferingRows(plain, sorted);
    // At least three rows are needed, so the two rows taken at each end come from a real shape.
    QVERIFY2(arrow.size() >= 3, "no sort arrow drawn");
    // Each end sums two rows. For an arrow with rows [1,3,5,7], top is 4 and bottom is 12, so the
    // arrow points up.
    const int top = arrow.front() + arrow.at(1), bottom = arrow.back() + arrow.at(arrow.size() - 2);
    QCOMPARE(top < bottom, pointsUp);
}

void ResultListTest::firstClickOnTheStartingColumnSortsAscending() {
    auto table = std::make_shared<ResultTable>();
    for (int reports : {5, 0, 2})
        AddRow(*table, {.cheatNumber = reports ? "01012345678" : "",
                        .cheatCount = reports ? std::to_string(reports) : ""});
    ShownList list(table);
    // The lists start with column 0 as the sort column, sorted descending.
    TplResultList::SortColumn() = 0;
    // The first click makes the order ascending even though the list started descending. Counts 5,
    // 0 and 2 end as 0 first and 5 last; an empty count reads as 0.
    QVERIFY(!list.View.Ascending);
    list.View.rlvNormalColumnClick(TplResultListModel::ColCheat);
    QVERIFY(list.View.Ascending);
    QCOMPARE(list.View.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(list.Model.Item(0)->CheatCount, 0);
    QCOMPARE(list.Model.Item(2)->CheatCount, 5);
}

void ResultListTest::refillClearsTheArrowAndAddedRowsTakeTheirPlaces() {
    auto table = std::make_shared<ResultTable>();
    table->Marker = 1;
    for (const char* price : {"5,000원", "1,000원"})
        AddRow(*table, {.price = price, .page = 1});
    ShownList list(table);
    TplResultList::SortColumn() = 0;
    list.View.rlvNormalColumnClick(TplResultListModel::ColPrice);
    QCOMPARE(list.View.CurrentSort(), (TplListSort{TplResultListModel::ColPrice, true}));

    // A page arriving in a sorted list: its rows go where the sort puts them.
    table->Marker = 2;
    AddRow(*table, {.price = "3,000원", .page = 2});
    AddRow(*table, {.price = "본문 참조", .page = 2});
    // In a sorted list, appended rows land at their sorted places, and the unpriced row goes last.
    list.Model.Fill(search::FillMode::AppendPage);
    QCOMPARE(Column(list.Model, TplResultListModel::ColPrice),
             (QStringList{"1,000원", "3,000원", "5,000원", QStringLiteral("본문 참조")}));
    QCOMPARE(list.View.header()->sortIndicatorSection(), int(TplResultListModel::ColPrice));

    // A refill shows the rows as added: no arrow over them.
    list.Model.Fill(search::FillMode::RefillAll);
    QCOMPARE(list.View.CurrentSort(), TplListSort{});
    QCOMPARE(list.View.header()->sortIndicatorSection(), -1);
    list.View.RestoreSort({TplResultListModel::ColPrice, false});
    QCOMPARE(Column(list.Model, TplResultListModel::ColPrice).first(), QStringLiteral("5,000원"));
    QCOMPARE(list.View.header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

void ResultListTest::appendedRowsLandAsAFullSortPutsThem_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    // There are four columns, each in both orders, so eight rows.
    for (int column : {int(TplResultListModel::ColMarketName), int(TplResultListModel::ColSubject),
                       int(TplResultListModel::ColPrice), int(TplResultListModel::ColRegDate)})
        for (bool ascending : {true, false})
            QTest::addRow("column %d %s", column, ascending ? "ascending" : "descending")
                << column << ascending;
}

void ResultListTest::appendedRowsLandAsAFullSortPutsThem() {
    QFETCH(int, column);
    QFETCH(bool, ascending);
    const char* prices[] = {"5,000원", "본문 참조", "1,000원", "1,000원", "90원", "12,000원"};
    const char* names[] = {"b", "A", "c", "a", "B", "d"};
    // Values are spread by index. For example, i=0 gives subject "sa", market "b", price 5,000 and
    // day 10, and i=1 gives "sh", "d", an unpriced row and day 13. Days run from 10 to 18. Names
    // differing only by case and repeated prices give ties to place.
    const auto addPage = [&](ResultTable& table, int page, int from, int count) {
        table.Marker = page;
        for (int i = from; i < from + count; ++i)
            AddRow(table, {.subject = std::string("s") + char('a' + (i * 7) % 11),
                           .price = prices[i % 6],
                           .market = names[(i * 5) % 6],
                           .regDate = "2026-12-" + std::to_string(10 + (i * 3) % 9),
                           .page = page});
    };
    auto table = std::make_shared<ResultTable>();
    addPage(*table, 1, 0, 9);
    ShownList list(table);
    // The sort is set before the appends, so pages 2 and 3 go through the path that inserts into a
    // sorted list.
    list.View.RestoreSort({column, ascending});
    addPage(*table, 2, 9, 7);
    list.Model.Fill(search::FillMode::AppendPage);
    addPage(*table, 3, 16, 5);
    list.Model.Fill(search::FillMode::AppendPage);

    // This is a second model over the same table, sorted once over all rows, that the appended
    // list is compared against.
    TplResultListModel whole;
    whole.SetTable(table);
    whole.Fill(search::FillMode::RefillAll);
    whole.sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // 9 + 7 + 5 pages give 21 rows.
    QCOMPARE(list.Model.rowCount(), 21);
    // Letter case makes no order: "a" and "A" are equal, in either order.
    QCOMPARE(Column(list.Model, column).join('|').toLower(),
             Column(whole, column).join('|').toLower());
}
