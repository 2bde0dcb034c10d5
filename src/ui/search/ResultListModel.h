#pragma once

#include "core/common/ResultTable.h"
#include "core/common/TplItemInfo.h"
#include "core/search/ResultList.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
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
        kColumnCount = 8,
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

    const TplItemInfo* Item(int row) const;
    QString Text(int row, int column) const;
    QString ItemURL(int row) const;
    QString CheatNumber(int row) const;
    QString MarketName(int row) const;

private:
    // Runs reorder (which permutes Rows and Items) as one layout change
    // that the selection and the current row follow.
    void Reorder(const std::function<void()>& reorder);

    std::shared_ptr<const ResultTable> TableRows;
    std::vector<ResultTable::Row> Rows;
    std::vector<TplItemInfo> Items;
};

} // namespace pelorin::ui
