#pragma once

#include "core/common/ResultTable.h"
#include "core/common/TplItemInfo.h"
#include "core/search/ClusterFacts.h"
#include "core/search/ResultList.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin::ui {

// The rows of a result list (rlvNormal's columns) over a result table:
// the list keeps row indexes into the table and one TplItemInfo per row;
// texts are read from the table, and converted, only when a row is drawn.
//
//   model.SetTable(std::shared_ptr<const ResultTable>(job, &job->Results));
//   model.Fill(search::FillMode::RefillAll);
//   ...a page was decoded...
//   model.Fill(search::FillMode::AppendPage);   // inserts just the new rows
//
// The model keeps the table alive while it shows it.
//
// The interest list (rlvInterest) has the keyword its rows were kept under
// as column 4 ("검색어"); the result columns follow one to the right. Its
// rows are given, not filled from pages:
//
//   model.ShowKeywordColumn();
//   model.SetRows(table, rows, items, keywords);   // keywords by table row
//   model.InsertRow(0, table->Append(v), item, keyword);
//   model.RemoveRows({2, 5});
class TplResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColCheat = 0,
        ColLogin = 1,
        ColDonation = 2,
        ColBestMarket = 3,
        ColMarketName = 4,
        ColSubject = 5,
        ColPrice = 6,
        ColRegDate = 7,
        // The item's cluster ("3곳 · 끌올 2회 · ..."), hidden until the server
        // told of one.
        ColCluster = 8,
        kColumnCount = 9,
    };

    explicit TplResultListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // rlvNormalCompare on the column; "본문 참조" prices last both ways.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The rows from first on were added to a list sorted by column: puts
    // them in their places (the same order a sort would give, without
    // sorting the rows already in order).
    void SortAppended(int first, int column, Qt::SortOrder order);

    // Empties the list and drops the table.
    void Clear();
    // Empties the list and shows table (nothing yet).
    void SetTable(std::shared_ptr<const ResultTable> table);
    const ResultTable* Table() const { return TableRows.get(); }
    // FillResultList: the refill modes replace the rows, append page adds
    // the rows of the table's latest page after the shown ones. False when
    // a price stopped the walk (the rows before it are shown).
    bool Fill(search::FillMode mode);

    // --- Lists with the keyword column (rlvInterest).
    void ShowKeywordColumn(); // once, before any row
    bool HasKeywordColumn() const { return KeywordColumn; }
    // The column of the result layout (ColMarketName...) a list column shows;
    // -1 for the keyword column.
    int ResultColumn(int column) const;
    // Shows the given table rows in this order with their records;
    // keywords[r] belongs to table row r (missing ones are empty).
    void SetRows(std::shared_ptr<const ResultTable> table, std::vector<ResultTable::Row> rows,
                 std::vector<TplItemInfo> items, std::vector<std::string> keywords = {});
    // Inserts a row of the shown table (appended to it by its owner) at position.
    void InsertRow(int position, ResultTable::Row row, TplItemInfo item, std::string keyword = {});
    // Removes list rows (positions in the list, any order).
    void RemoveRows(std::vector<int> positions);

    // --- Item clusters (fetched after the rows are shown), by listing id;
    // kept across refills, since a listing's cluster does not depend on the
    // search that found it.
    void AddClusters(const search::ListingClusters& clusters);
    // Some listing shown is in a cluster (or changed price).
    bool HasClusters() const { return AnyClusterLine; }
    const search::ListingCluster* Cluster(int row) const;
    // The row's listing id (LinkID); none when it is no whole number.
    std::optional<std::int64_t> ListingID(int row) const;
    QString ClusterText(int row) const; // the cluster line, empty when none
    QString ClusterTip(int row) const;  // the cluster line and the seller line

    const TplItemInfo* Item(int row) const;
    QString Text(int row, int column) const;
    QString ItemURL(int row) const;
    QString CheatNumber(int row) const;
    QString MarketName(int row) const;
    QString Subject(int row) const;
    QString Keyword(int row) const; // empty without the keyword column

private:
    QString RowText(int row, int resultColumn) const; // a column of the row layout
    void SortByKeyword(bool ascending);
    // Runs reorder (which permutes Rows and Items) as one layout change
    // that the selection and the current row follow.
    void Reorder(const std::function<void()>& reorder);

    std::shared_ptr<const ResultTable> TableRows;
    std::vector<ResultTable::Row> Rows;
    std::vector<TplItemInfo> Items;
    std::vector<std::string> Keywords; // by table row
    bool KeywordColumn = false;
    search::ListingClusters Clusters;
    bool AnyClusterLine = false;

signals:
    void clustersAdded();
};

} // namespace pelorin::ui
