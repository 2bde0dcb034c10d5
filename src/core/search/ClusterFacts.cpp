/*
 * Builds FC00 requests for listing ids, parses the replies into ListingCluster records and turns
 * those records into display lines. FetchClusterFacts sends the ids in batches of kMaxClusterIds
 * through net::Exchange. Each reply body is cut at RECORD_SEP into records and each record at
 * FIELD_SEP into exactly 13 fields: seven numbers, a price history of comma-separated "time:price"
 * pairs, and five seller fields that may be absent. Clusters go into the caller's map keyed by
 * LinkID. ClusterLine, SellerLine and WonText render a cluster against a current time the caller
 * supplies.
 */
#include "core/search/ClusterFacts.h"

#include "core/common/Cp949.h"
#include "core/net/Exchange.h"
#include "core/net/Protocol.h"

#include <charconv>

namespace pelorin::search {
namespace {

constexpr std::size_t kFields = 13;

// Keeps empty pieces and always returns at least one: "" gives {""}, "a,,b" gives {"a","","b"},
// and "a," gives {"a",""}. The pieces are views into text.
std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// The whole text must be a non-negative number that fits T; "", "-1" and "1x" fail.
template <typename T> bool Number(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// An empty field means no history. "100:5000,200:4500" appends two points in text order. A
// trailing comma yields an empty point with no ':', which fails.
bool ReadHistory(std::string_view text, ListingCluster& c) {
    if (text.empty()) {
        return true;
    }
    for (std::string_view point : Split(text, ',')) {
        const auto parts = Split(point, ':');
        std::int64_t at = 0, price = 0;
        if (parts.size() != 2 || !Number(parts[0], at) || !Number(parts[1], price)) {
            return false;
        }
        c.History.emplace_back(at, price);
    }
    return true;
}

bool ReadRecord(std::string_view record, ListingCluster& c) {
    const auto f = Split(record, net::FIELD_SEP);
    if (f.size() != kFields || !Number(f[0], c.LinkID) || !Number(f[1], c.ClusterID) ||
        !Number(f[2], c.Markets) || !Number(f[3], c.Reposts) || !Number(f[4], c.FirstSeen) ||
        !Number(f[5], c.Price) || !Number(f[6], c.PreviousPrice) || !ReadHistory(f[7], c)) {
        return false;
    }
    // An empty handle means no seller. The four seller numbers are then not checked, but the
    // record must still have 13 fields.
    if (f[8].empty()) {
        return true;
    }
    SellerSignals s;
    s.Handle = std::string(f[8]);
    if (!Number(f[9], s.FirstSeen) || !Number(f[10], s.Listings30Days) ||
        !Number(f[11], s.Markets) || !Number(f[12], s.FraudReports)) {
        return false;
    }
    c.Seller = std::move(s);
    return true;
}

// "오늘", "3일 전".
std::string DaysAgo(std::int64_t then, std::int64_t now) {
    // Whole days, rounded down; a time in the future counts as today. Example: now - then = 200000
    // gives 2 days.
    const std::int64_t days = now > then ? (now - then) / 86400 : 0;
    return days == 0 ? K("오늘") : std::to_string(days) + K("일 전");
}

} // namespace

std::string ClusterFactsRequest(const std::vector<std::int64_t>& linkIds) {
    std::vector<std::string> fields;
    fields.reserve(linkIds.size());
    for (const std::int64_t id : linkIds) {
        fields.push_back(std::to_string(id));
    }
    return net::BuildRequest("", "FC00", fields);
}

// An empty body means no records and succeeds. On a bad record the records before it stay in out.
// A trailing RECORD_SEP yields an empty record, which fails the 13-field check.
bool ParseClusterFacts(std::string_view body, std::vector<ListingCluster>& out) {
    if (body.empty()) {
        return true;
    }
    for (std::string_view record : Split(body, net::RECORD_SEP)) {
        ListingCluster c;
        if (!ReadRecord(record, c)) {
            return false;
        }
        out.push_back(std::move(c));
    }
    return true;
}

// Example: 250 ids go out as [0,100), [100,200) and [200,250). Clusters parsed before a bad record
// are still stored before returning false, and later batches are not sent. out is not cleared, and
// a repeated LinkID overwrites the earlier entry.
bool FetchClusterFacts(net::TplSocket& socket, const std::vector<std::int64_t>& linkIds,
                       ListingClusters& out) {
    for (std::size_t from = 0; from < linkIds.size(); from += kMaxClusterIds) {
        const std::vector<std::int64_t> part(
            linkIds.begin() + static_cast<std::ptrdiff_t>(from),
            linkIds.begin() +
                static_cast<std::ptrdiff_t>(std::min(linkIds.size(), from + kMaxClusterIds)));
        std::string body;
        std::vector<ListingCluster> clusters;
        if (!net::Exchange(socket, ClusterFactsRequest(part), body)) {
            return false;
        }
        const bool whole = ParseClusterFacts(body, clusters);
        for (ListingCluster& c : clusters) {
            const std::int64_t id = c.LinkID;
            out[id] = std::move(c);
        }
        if (!whole) {
            return false;
        }
    }
    return true;
}

// The separator is added only between parts. The first-seen part appears only after another part
// or together with a previous price, so a listing with one market, no reposts and no previous
// price yields "".
std::string ClusterLine(const ListingCluster& c, std::int64_t now) {
    std::string line;
    auto add = [&](const std::string& part) { line += (line.empty() ? "" : K(" · ")) + part; };
    if (c.Markets > 1) {
        add(std::to_string(c.Markets) + K("곳"));
    }
    if (c.Reposts > 0) {
        add(K("끌올 ") + std::to_string(c.Reposts) + K("회"));
    }
    if (!line.empty() || c.PreviousPrice > 0) {
        add(K("처음 ") + DaysAgo(c.FirstSeen, now));
    }
    if (c.PreviousPrice > 0) {
        add(K("이전 가격 ") + WonText(c.PreviousPrice));
    }
    return line;
}

std::string WonText(std::int64_t won) {
    std::string digits = std::to_string(won < 0 ? -won : won);
    // Commas go in from the right, so positions still to be used stay valid: 1234567 gets a comma
    // at 4, then at 1, giving 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return (won < 0 ? "-" : "") + digits + K("원");
}

std::string SellerLine(const SellerSignals& s, std::int64_t now) {
    std::string line = K("판매자 ") + s.Handle + K(" · 처음 ") + DaysAgo(s.FirstSeen, now) +
                       K(" · 30일간 ") + std::to_string(s.Listings30Days) + K("건 · ") +
                       std::to_string(s.Markets) + K("곳");
    // The fraud part is added only when there are reports.
    if (s.FraudReports > 0) {
        line += K(" · 사기신고 ") + std::to_string(s.FraudReports) + K("건");
    }
    return line;
}

} // namespace pelorin::search
