/*
 * Turns result rows, listing clusters, category tables and program messages into terminal output:
 * tab-separated lines or one-line JSON objects, with stored code page 949 texts converted to UTF-8
 * on the way. The row formatters walk the field layout in order and pick a number, null or string
 * for each field. The JSON path builds an ordered object, so keys come out in layout order, and
 * appends cluster keys when a cluster is given. FetchRowClusters opens its own connection, so a
 * caller fetches once for a batch of rows and then looks each row up with FindRowCluster.
 */
#include "cli/RowOutput.h"

#include "core/common/Cp949.h"
#include "core/common/TplItemInfo.h"
#include "core/net/TplSocket.h"
#include "core/search/ClusterFetch.h"
#include "core/search/PriceHistory.h"
#include "pelorin/version.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace pelorin::cli {

// Indent -1 gives one compact line, ensure_ascii false keeps non-ASCII text as UTF-8, and the
// replace handler substitutes U+FFFD for invalid UTF-8 instead of throwing.
std::string JsonString(std::string_view utf8) {
    return nlohmann::json(std::string(utf8))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Bytes are replaced one for one, so the length stays the same. Multibyte UTF-8 sequences never
// contain these ASCII bytes, so they stay intact.
std::string TsvField(std::string_view utf8) {
    std::string out(utf8);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

// Only the first name has no leading tab, which gives the same column order as FormatRowTsv.
std::string TsvHeader() {
    std::string out;
    for (std::size_t f = 0; f < kResultFieldCount; ++f)
        out += (f ? "\t" : "") + std::string(kResultFields[f].name);
    return out;
}

std::string FormatRowTsv(const ResultTable& t, ResultTable::Row row) {
    std::string out;
    for (std::size_t f = 0; f < kResultFieldCount; ++f) {
        if (f)
            out.push_back('\t');
        const auto field = static_cast<ResultField>(f);
        // Text fields are converted from code page 949 and then sanitized; integer fields are
        // printed with to_string.
        out += kResultFields[f].isText ? TsvField(Cp949ToUtf8(t.Text(row, field)))
                                       : std::to_string(t.Integer(row, field));
    }
    return out;
}

namespace {

using Object = nlohmann::ordered_json;

// ordered_json keeps insertion order. The dump settings match JsonString.
std::string Dump(const Object& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An identifier text as a number without leading zeros; null when it is
// no whole number that fits.
Object Identifier(std::string_view text) {
    // Example: "007" gives 7, while "12a" stops at 'a', so end misses the text's end and the
    // result is null. A sign, a leading blank or a value above the uint64 range also gives null.
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return nullptr;
    return value;
}

Object Price(std::string_view text) {
    // Both a text that cannot be parsed and a parsed price of zero or less become null.
    const std::optional<std::int64_t> won = ParseListPrice(text);
    return won && *won > 0 ? Object(*won) : Object(nullptr);
}

} // namespace

std::string JsonIdentifier(std::string_view text) {
    return Dump(Identifier(text));
}

std::string JsonPrice(std::string_view text) {
    return Dump(Price(text));
}

// PreviousPrice of zero or less becomes null, and a missing Seller becomes null rather than an
// empty object. Only the seller's Handle is converted from code page 949.
void AddClusterFields(Object& out, const search::ListingCluster& c) {
    out["Cluster"] = c.ClusterID;
    out["Markets"] = c.Markets;
    out["Reposts"] = c.Reposts;
    out["FirstSeen"] = c.FirstSeen;
    out["PreviousPrice"] = c.PreviousPrice > 0 ? Object(c.PreviousPrice) : Object(nullptr);
    out["Seller"] = c.Seller ? Object{{"Handle", Cp949ToUtf8(c.Seller->Handle)},
                                      {"FirstSeen", c.Seller->FirstSeen},
                                      {"Listings30Days", c.Seller->Listings30Days},
                                      {"Markets", c.Seller->Markets},
                                      {"FraudReports", c.Seller->FraudReports}}
                             : Object(nullptr);
}

std::string FormatRowJson(const ResultTable& t, ResultTable::Row row,
                          const search::ListingCluster* cluster) {
    // Starting from an explicit object keeps the output a JSON object. FollowOwner::WMWatchResults
    // relies on this when it drops the first character to splice its own keys in front.
    Object out = Object::object();
    for (std::size_t f = 0; f < kResultFieldCount; ++f) {
        const auto field = static_cast<ResultField>(f);
        const std::string_view text = t.Text(row, field);
        // operator[] inserts the key here in layout order, before the switch assigns its value.
        Object& value = out[kResultFields[f].name];
        switch (field) {
        case ResultField::MarketID:
        case ResultField::LinkID:
            value = Identifier(text);
            break;
        case ResultField::CheatCount:
            value = ParseCheatCount(text);
            break;
        // PriceText is inserted right after Price and keeps the list's raw text, converted to
        // UTF-8, even when Price is null.
        case ResultField::Price:
            value = Price(text);
            out["PriceText"] = Cp949ToUtf8(text);
            break;
        // The remaining fields follow the layout's isText flag.
        default:
            if (kResultFields[f].isText)
                value = Cp949ToUtf8(text);
            else
                value = t.Integer(row, field);
        }
    }
    if (cluster)
        AddClusterFields(out, *cluster);
    return Dump(out);
}

// Keys come out in insertion order: LinkID, the cluster keys, Price, then History.
std::string FormatHistoryJson(std::int64_t linkId, const search::ListingCluster& cluster) {
    Object out = Object::object();
    out["LinkID"] = linkId;
    AddClusterFields(out, cluster);
    out["Price"] = cluster.Price;
    Object history = Object::array();
    // Each point carries both the formatted date from HistoryTime and the raw seconds.
    for (const search::PricePoint& p : search::PricePoints(cluster))
        history.push_back(Object{{"Date", search::HistoryTime(p.At)},
                                 {"Time", p.At},
                                 {"Price", p.Price},
                                 {"Change", p.Change}});
    out["History"] = std::move(history);
    return Dump(out);
}

search::ListingClusters FetchRowClusters(const std::string& server, const ResultTable& t,
                                         const std::vector<ResultTable::Row>& rows) {
    const std::vector<std::int64_t> ids = search::RowLinkIDs(t, rows);
    search::ListingClusters clusters;
    net::TplSocket socket(PELORIN_VERSION);
    // With no link ids, the || skips Connect entirely. A failed connect also returns the empty
    // map, which callers treat as no cluster for any row.
    if (ids.empty() || !socket.Connect(server, net::kConnectTimeoutMs, net::kShortReadTimeoutMs))
        return clusters;
    search::FetchClusterFacts(socket, ids, clusters);
    return clusters;
}

const search::ListingCluster* FindRowCluster(const search::ListingClusters& clusters,
                                             const ResultTable& t, ResultTable::Row row) {
    // A row without a link id and an id missing from the map both give nullptr.
    const auto id = search::RowLinkID(t, row);
    const auto it = id ? clusters.find(*id) : clusters.end();
    return it == clusters.end() ? nullptr : &it->second;
}

// Prints two levels only. Rows with ParentID 0 are roots, and each root is followed by the rows
// whose ParentID is its id. Deeper rows are never printed.
std::string FormatCategoryTree(const search::CategoryTable& table, bool json) {
    std::string out;
    // JSON mode writes one flat object per line and ignores depth. Text mode indents two spaces
    // per level and puts a tab between id and name.
    const auto line = [&](const search::CategoryRow& r, int depth) {
        const std::string name = Cp949ToUtf8(r.CategoryName);
        if (json)
            out += Dump(Object{{"ParentID", r.ParentID},
                               {"CategoryID", r.CategoryID},
                               {"CategoryName", name}}) +
                   "\n";
        else
            out += std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                   std::to_string(r.CategoryID) + "\t" + TsvField(name) + "\n";
    };
    for (const auto& top : table) {
        if (top.ParentID != 0)
            continue;
        line(top, 0);
        for (const auto& child : table)
            if (child.ParentID == top.CategoryID && child.ParentID != child.CategoryID)
                line(child, 1);
    }
    return out;
}

// Each carriage return becomes a newline, so "\r\n" turns into two line breaks.
std::string TerminalText(std::string_view cp949) {
    std::string out = Cp949ToUtf8(cp949);
    for (char& c : out)
        if (c == '\r')
            c = '\n';
    return out;
}

std::string FailureLine(std::string_view cp949) {
    std::string text = Cp949ToUtf8(cp949);
    std::string code;
    // rfind takes the last "[tID]" marker, and everything after its five characters becomes the
    // code. Example: "Failed\r[tID] 42" leaves text "Failed\r" and code " 42".
    if (const auto tid = text.rfind("[tID]"); tid != std::string::npos) {
        code = text.substr(tid + 5);
        text.erase(tid);
    }
    std::string out;
    std::size_t begin = 0;
    // Splits on CR or LF, trims blanks and tabs, drops empty pieces and joins the rest with single
    // blanks. When no break is left, min clamps npos to the size, and begin = size + 1 ends the
    // loop.
    while (begin < text.size()) {
        const auto end = std::min(text.find_first_of("\r\n", begin), text.size());
        std::string_view piece(text.data() + begin, end - begin);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
            piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
            piece.remove_suffix(1);
        if (!piece.empty())
            out += (out.empty() ? "" : " ") + std::string(piece);
        begin = end + 1;
    }
    // Leading blanks of the code are dropped, and a code that is empty or all blanks adds nothing.
    // The example above ends as "Failed (error 42)".
    const auto digits = code.find_first_not_of(' ');
    if (digits != std::string::npos)
        out += " (error " + code.substr(digits) + ")";
    return out;
}

} // namespace pelorin::cli
