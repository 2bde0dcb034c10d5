// The result list's view over its model, shown offscreen, against the bare
// model operations without a view:
//  - appending a 100-row page to a list that already shows 50,000 rows
//    (the model's append against append + the view's handling of it, and the
//    whole frame with the repaint, which should stay under 16 ms);
//  - sorting 100,000 shown rows by a column.
// Prints "name: ratio X (ours A, reference B)"; X is ours over reference.

#include "core/common/Cp949.h"
#include "core/common/ResultTable.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace pelorin;
using namespace pelorin::ui;

constexpr int kPageRows = 100;
constexpr int kShownRows = 50000;
constexpr int kSortRows = 100000;
constexpr int kAppends = 60;
constexpr int kSorts = 8;

// Rows like a search's: Korean subjects, prices with separators, some
// without a price.
struct RowMaker {
    std::mt19937 random{7};
    std::vector<std::string> subjects, markets, prices, dates;
    RowMaker() {
        const char* words[] = {"아이폰", "갤럭시", "노트북", "카메라",
                               "자전거", "모니터", "냉장고"};
        for (int i = 0; i < 200; ++i) {
            subjects.push_back(K(std::string(words[i % 7]) + " 판매합니다 " + std::to_string(i)));
            markets.push_back(K("장터 " + std::to_string(i % 40)));
            prices.push_back(i % 17 == 0 ? K("본문 참조")
                                         : K(std::to_string(1 + i * 7 % 900) + ",000원"));
            dates.push_back("2026-12-" + std::to_string(10 + i % 20));
        }
    }
    void Add(ResultTable& table, int page) {
        const std::size_t i = random() % subjects.size();
        const std::string link = std::to_string(random() % 1000000);
        ResultRowValues v;
        v.MarketID = "12";
        v.LinkID = link;
        v.MarketName = markets[i];
        v.Subject = subjects[(i * 31) % subjects.size()];
        v.ItemURL = "https://market12.example.kr/item/" + link;
        v.Price = prices[(i * 13) % prices.size()];
        v.SafeDealingKind = "0";
        v.LoginKind = i % 3 == 0 ? "1" : "0";
        v.PrePaidPhone = "0";
        v.CheatNumber = i % 11 == 0 ? "01012345678" : "";
        v.CheatCount = i % 11 == 0 ? "4" : "";
        v.RegDate = dates[i];
        v.PageNo = page;
        v.MarketRank = int(i % 5 == 0);
        table.Append(v);
    }
};

std::shared_ptr<ResultTable> MakeTable(int rows) {
    RowMaker maker;
    auto table = std::make_shared<ResultTable>();
    for (int r = 0; r < rows; ++r)
        maker.Add(*table, 1 + r / kPageRows);
    table->Marker = rows / kPageRows;
    return table;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A list with its table; shown when view is wanted.
struct List {
    explicit List(int rows, bool view) : Table(MakeTable(rows)) {
        Model.SetTable(Table);
        Model.Fill(search::FillMode::RefillAll);
        if (view) {
            View = std::make_unique<TplResultList>(&Model, nullptr);
            View->resize(700, 500);
            View->show();
            Settle();
        }
    }
    // What the view does with the change before the next frame: its delayed
    // layout and the other posted events.
    void Settle() const {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void Paint() const {
        if (View)
            View->viewport()->repaint();
    }
    std::shared_ptr<ResultTable> Table;
    TplResultListModel Model;
    std::unique_ptr<TplResultList> View;
    RowMaker Maker;
};

struct Times {
    std::vector<double> ms;
    double Median() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
};

void Print(const char* name, double ours, double reference, const char* unit) {
    std::printf("%s: ratio %.2f (ours %.3f %s, reference %.3f %s)\n", name,
                reference > 0 ? ours / reference : 0.0, ours, unit, reference, unit);
}

// Appends kAppends pages, timing each; frame adds what the view does before
// the next frame (delayed layout, repaint).
Times AppendPages(List& list, bool frame) {
    Times t;
    for (int i = 0; i < kAppends; ++i) {
        const int page = ++list.Table->Marker;
        for (int r = 0; r < kPageRows; ++r)
            list.Maker.Add(*list.Table, page);
        const auto start = Clock::now();
        list.Model.Fill(search::FillMode::AppendPage);
        if (list.View && frame) {
            list.Settle();
            list.Paint();
        }
        t.ms.push_back(Ms(Clock::now() - start));
        if (list.View && !frame)
            list.Settle(); // outside the measurement
    }
    return t;
}

Times Sorts(List& list) {
    Times t;
    const int columns[] = {TplResultListModel::ColPrice, TplResultListModel::ColSubject};
    for (int i = 0; i < kSorts; ++i) {
        const int column = columns[i / 2 % 2];
        const Qt::SortOrder order = i % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
        const auto start = Clock::now();
        list.Model.sort(column, order);
        if (list.View) {
            list.Settle();
            list.Paint();
        }
        t.ms.push_back(Ms(Clock::now() - start));
    }
    return t;
}

// A page arriving in a list the user sorted by price: its rows put in their
// places (ours), against sorting the whole list again (reference).
Times SortedAppends(List& list, bool merge) {
    Times t;
    list.Model.sort(TplResultListModel::ColPrice, Qt::AscendingOrder);
    for (int i = 0; i < kAppends; ++i) {
        const int page = ++list.Table->Marker;
        for (int r = 0; r < kPageRows; ++r)
            list.Maker.Add(*list.Table, page);
        const auto start = Clock::now();
        const int first = list.Model.rowCount();
        list.Model.Fill(search::FillMode::AppendPage);
        if (merge)
            list.Model.SortAppended(first, TplResultListModel::ColPrice, Qt::AscendingOrder);
        else
            list.Model.sort(TplResultListModel::ColPrice, Qt::AscendingOrder);
        t.ms.push_back(Ms(Clock::now() - start));
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // One list at a time, so that no other window's first paint falls into
    // a measurement.
    const auto measure = [](int rows, bool view, const std::function<Times(List&)>& run) {
        List list(rows, view);
        return run(list).Median();
    };
    const auto append = [](bool frame) {
        return [frame](List& l) { return AppendPages(l, frame); };
    };
    // The append itself: the model's insert and the view's handling of it.
    const double appendReference = measure(kShownRows, false, append(false));
    const double appendOurs = measure(kShownRows, true, append(false));
    Print("ui_search_append_page_100_to_50000", appendOurs, appendReference, "ms");
    // The whole frame: the append, the view's delayed layout and the repaint
    // of the visible rows, against one frame of 16 ms; and against the same
    // frame on a short list, which shows that the length of the list does not
    // count.
    const double frame = measure(kShownRows, true, append(true));
    const double shortFrame = measure(kPageRows * 5, true, append(true));
    Print("ui_search_append_page_frame_vs_16ms", frame, 16.0, "ms");
    Print("ui_search_append_page_frame_50000_vs_500_rows", frame, shortFrame, "ms");

    const double sortReference = measure(kSortRows, false, Sorts);
    const double sortOurs = measure(kSortRows, true, Sorts);
    Print("ui_search_sort_100000_shown_rows", sortOurs, sortReference, "ms");

    const double sortedAppendReference =
        measure(kShownRows, false, [](List& l) { return SortedAppends(l, false); });
    const double sortedAppendOurs =
        measure(kShownRows, false, [](List& l) { return SortedAppends(l, true); });
    Print("ui_search_append_page_100_to_sorted_50000", sortedAppendOurs, sortedAppendReference,
          "ms");
    return 0;
}
