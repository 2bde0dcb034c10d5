/*
 * Parses a blank-separated list of non-negative integers into an IdSelection, turning a lone "0"
 * into the all flag.
 */
#include "server/interest/IdList.h"

#include <charconv>

namespace pelorind::interest {

std::optional<IdSelection> ParseIdSelection(std::string_view text) {
    IdSelection selection;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Runs of blanks are skipped, so leading, trailing and doubled blanks are allowed. Tabs
        // are not separators and make their token fail.
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::int64_t value = 0;
        const char* first = text.data() + pos;
        const char* last = text.data() + end;
        auto [stop, ec] = std::from_chars(first, last, value);
        // Each token must be consumed whole by from_chars, so "+5" or "7x" fail. The limit test
        // runs before the push, so a 2001st id rejects the whole text.
        if (ec != std::errc() || stop != last || value < 0 ||
            selection.ids.size() >= kMaxIdsPerRequest) {
            return std::nullopt;
        }
        selection.ids.push_back(value);
        pos = end;
    }
    if (selection.ids.empty()) {
        return std::nullopt;
    }
    // Only a single 0 means all; "0 5" stays a list holding 0 and 5.
    if (selection.ids.size() == 1 && selection.ids[0] == 0) {
        selection.all = true;
        selection.ids.clear();
    }
    return selection;
}

} // namespace pelorind::interest
