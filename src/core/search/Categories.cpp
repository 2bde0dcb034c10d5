/*
 * Fetches a category tree through a CT00 exchange, parses it into rows of parent id, id and name,
 * and builds from it the two dependent combo lists of a search panel. LoadCategories connects and
 * calls RequestCategories, which sends "CT00" plus the OS version text and hands the reply to
 * ParseCategories: records are cut at '\x02' and fields at '\x01'. FillCategoryCombo picks the
 * rows with one ParentID. CategoryModel keeps the table, a top list built from parent "0" and a
 * child list rebuilt from the chosen top item's id, so SetTable must come before any selection; an
 * index of -1 means nothing is selected.
 */
#include "core/search/Categories.h"

#include "core/common/Cp949.h"
#include "core/net/Exchange.h"
#include "core/net/TplSocket.h"

#include <charconv>

namespace pelorin::search {

// One pass with a quote state. Outside quotes, a separator, CR or LF ends a piece. Inside, only
// the quote character that opened it closes it, and the other quote kind is skipped over. Example
// with sep ',': a,'b,c',,d gives "a", "'b,c'", "d"; the i > head test drops the empty piece. A
// quote left open runs to the end of the text.
std::vector<std::string> SplitStringList(std::string_view t, char sep) {
    std::vector<std::string> out;
    const std::size_t n = t.size();
    std::size_t i = 0;
    char quote = 0;
    const auto isQuote = [](char c) { return c == '\'' || c == '"'; };
    while (i < n) {
        // Leading CR and LF are skipped, so a CRLF pair ends only one piece.
        while (i < n && (t[i] == '\r' || t[i] == '\n'))
            ++i;
        const std::size_t head = i;
        for (;;) {
            while (i < n &&
                   (quote ? !isQuote(t[i])
                          : !(t[i] == sep || t[i] == '\r' || t[i] == '\n' || isQuote(t[i]))))
                ++i;
            if (i < n && isQuote(t[i])) {
                if (quote == 0)
                    quote = t[i];
                else if (quote == t[i])
                    quote = 0;
                ++i;
                continue;
            }
            break;
        }
        if (i > head)
            out.emplace_back(t.substr(head, i - head));
        // Steps over the character that ended the piece; at the end of the text this moves i past
        // n, which ends the loop.
        ++i;
    }
    return out;
}

namespace {

// An optional leading '+' is allowed, then the whole rest must be an int in range; "", "+", "12x"
// and overflowing text give nullopt.
std::optional<int> ToInt(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

// An empty body gives an empty table, not an error. Fields after the third are ignored. Record
// numbers in messages are 1-based and count only non-empty records, because SplitStringList drops
// empty ones.
std::optional<CategoryTable> ParseCategories(std::string_view body, std::string& error) {
    CategoryTable table;
    const auto records = SplitStringList(body, '\x02');
    for (std::size_t r = 0; r < records.size(); ++r) {
        const auto fields = SplitStringList(records[r], '\x01');
        if (fields.size() < 3) {
            error = "category record " + std::to_string(r + 1) + " has " +
                    std::to_string(fields.size()) + " fields, 3 expected";
            return std::nullopt;
        }
        const auto parent = ToInt(fields[0]);
        const auto id = ToInt(fields[1]);
        if (!parent || !id) {
            error = "category record " + std::to_string(r + 1) +
                    " has an identifier that is not a number";
            return std::nullopt;
        }
        // Cp949Truncate cuts the name to 100, the byte limit the header gives for CategoryName.
        table.push_back({*parent, *id, std::string(Cp949Truncate(fields[2], 100))});
    }
    return table;
}

// The parse error text is dropped. The table is assigned before ErrorCode is checked, so a nonzero
// socket error returns false with the new table already in place.
bool RequestCategories(net::TplSocket& socket, std::string_view osVersionText,
                       CategoryTable& table) {
    std::string request = "CT00";
    request += osVersionText;
    std::string body;
    if (!net::Exchange(socket, request, body))
        return false;
    std::string error;
    auto parsed = ParseCategories(body, error);
    if (!parsed)
        return false;
    table = std::move(*parsed);
    return socket.ErrorCode == 0;
}

bool LoadCategories(net::TplSocket& socket, const std::string& serverAddress,
                    std::string_view osVersionText, CategoryTable& table) {
    if (!socket.Connect(serverAddress, net::kConnectTimeoutMs, net::kShortReadTimeoutMs))
        return false;
    return RequestCategories(socket, osVersionText, table) && socket.ErrorCode == 0;
}

// A parent that is not a number gives an empty list with ok false. A numeric parent with no child
// rows gives an empty list with ok still true. Parent "0" is what SetTable uses for the top level.
ComboList FillCategoryCombo(const CategoryTable& table, std::string_view parent) {
    ComboList list;
    const auto parentId = ToInt(parent);
    if (!parentId) {
        list.ok = false;
        return list;
    }
    for (const auto& row : table) {
        if (row.ParentID != *parentId)
            continue;
        list.items.push_back(row.CategoryName);
        list.values.push_back(std::to_string(row.CategoryID));
    }
    return list;
}

// Both indices and the child list are reset first, so an empty table leaves nothing selected;
// otherwise SelectTop(0) picks the first top item and selects its first child, if it has one.
void CategoryModel::SetTable(CategoryTable table) {
    table_ = std::move(table);
    top_ = FillCategoryCombo(table_, "0");
    sub_ = {};
    topIndex_ = subIndex_ = -1;
    if (!top_.items.empty())
        SelectTop(0);
}

void CategoryModel::SelectTop(int index) {
    // An out-of-range index clears only topIndex_; sub_ and subIndex_ keep their earlier contents.
    if (index < 0 || index >= static_cast<int>(top_.items.size())) {
        topIndex_ = -1;
        return;
    }
    topIndex_ = index;
    sub_ = FillCategoryCombo(table_, top_.values[static_cast<std::size_t>(index)]);
    subIndex_ = sub_.items.empty() ? -1 : 0;
}

void CategoryModel::SelectChild(int index) {
    subIndex_ = index >= 0 && index < static_cast<int>(sub_.items.size()) ? index : -1;
}

namespace {
int IndexOf(const std::vector<std::string>& values, std::string_view v) {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == v)
            return static_cast<int>(i);
    return -1;
}
// Returns an empty string for -1 or any out-of-range index, so the four getters never index past a
// list.
std::string At(const std::vector<std::string>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size())
               ? list[static_cast<std::size_t>(index)]
               : std::string();
}
} // namespace

// Exact text match against std::to_string output, so "07" does not find the id 7.
void CategoryModel::SelectTopValue(std::string_view id) {
    const int index = IndexOf(top_.values, id);
    if (index < 0) {
        topIndex_ = -1;
        return;
    }
    SelectTop(index);
}

// An id that is absent reaches SelectChild as -1, which clears the child selection.
void CategoryModel::SelectChildValue(std::string_view id) {
    SelectChild(IndexOf(sub_.values, id));
}

std::string CategoryModel::TopValue() const {
    return At(top_.values, topIndex_);
}
std::string CategoryModel::TopText() const {
    return At(top_.items, topIndex_);
}
std::string CategoryModel::ChildValue() const {
    return At(sub_.values, subIndex_);
}
std::string CategoryModel::ChildText() const {
    return At(sub_.items, subIndex_);
}

} // namespace pelorin::search
