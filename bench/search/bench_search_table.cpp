// Result table: decoding pages of 100 rows, and sorting 100,000 rows by
// RegDate then LinkID.

#include "BenchRows.h"
#include "core/common/ResultTable.h"
#include "core/search/DecodeResultRows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the shortest of runs timings of fn. A runs value of 0 or less returns 1e9.
template <typename Fn> double BestSeconds(int runs, Fn fn) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Cuts every page into rows and fields without keeping anything.
std::size_t SplitOnly(const std::vector<std::string>& pages) {
    // Counts fields the way the 0x01 and 0x02 separators define them. An empty page counts as one
    // row of one field. For example, "a\x01b\x02c" gives 3: the first row yields 2 fields, then
    // start moves to 4 and "c" yields 1.
    std::size_t fields = 0;
    for (const auto& page : pages) {
        std::string_view rest = page;
        std::size_t start = 0;
        // The <= condition lets a trailing empty row after a final 0x02 still be counted.
        while (start <= rest.size()) {
            std::size_t end = rest.find('\x02', start);
            if (end == std::string_view::npos)
                end = rest.size();
            const std::string_view row = rest.substr(start, end - start);
            for (std::size_t p = 0; p <= row.size();) {
                const std::size_t e = row.find('\x01', p);
                ++fields;
                if (e == std::string_view::npos)
                    break;
                p = e + 1;
            }
            start = end + 1;
        }
    }
    return fields;
}

} // namespace

int main() {
    using namespace pelorin;
    const auto pages = bench::MakePages(1000, 100);
    const double rows = 100000;

    // Every timed lambda adds to sink, so each result is used and main returns 1 if nothing was
    // counted.
    std::size_t sink = 0;
    const double decode = BestSeconds(5, [&] {
        ResultTable t;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            // Each page is decoded with its 1-based page number in Marker, as the table used for
            // the sort is.
            t.Marker = static_cast<int>(p + 1);
            sink += search::DecodeResultRows(t, pages[p]).added;
        }
    });
    const double split = BestSeconds(5, [&] { sink += SplitOnly(pages); });
    std::printf("decode_page100: ratio %.2f (ours %.0f rows/s, reference %.0f rows/s split only)\n",
                (rows / decode) / (rows / split), rows / decode, rows / split);

    ResultTable table;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        table.Marker = static_cast<int>(p + 1);
        search::DecodeResultRows(table, pages[p]);
    }
    const double sort = BestSeconds(5, [&] {
        // Each run copies AllRows anew, so every sort starts from the same unsorted order.
        auto order = table.AllRows();
        table.SortRows(order, ResultSort::RegDateThenLinkIdDesc);
        sink += order[0];
    });
    // Reference: the same sort over copied (RegDate, LinkID) string pairs.
    const double naive = BestSeconds(5, [&] {
        std::vector<std::pair<std::string, std::string>> keys;
        keys.reserve(table.Count());
        for (ResultTable::Row r = 0; r < table.Count(); ++r)
            keys.emplace_back(table.Text(r, ResultField::RegDate),
                              table.Text(r, ResultField::LinkID));
        // std::greater on pairs sorts by RegDate, then LinkID, both descending. String order
        // matches numeric order here because every generated LinkID has seven digits.
        std::stable_sort(keys.begin(), keys.end(), std::greater<>());
        sink += keys[0].first.size();
    });
    std::printf(
        "sort_100k_regdate_linkid: ratio %.2f (ours %.1f ms, reference %.1f ms copying keys)\n",
        sort / naive, sort * 1e3, naive * 1e3);
    // Bytes per row uses integer division of the total by the row count.
    std::printf("table_100k_bytes: %.1f MB (%zu bytes per row)\n",
                static_cast<double>(table.MemoryBytes()) / 1e6,
                table.MemoryBytes() / table.Count());
    return sink == 0 ? 1 : 0;
}
