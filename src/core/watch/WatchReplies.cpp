/*
 * Decodes the watch server's replies and builds its request strings. A reply splits into records
 * on RECORD_SEP and each record into fields on FIELD_SEP. Each decoder stops at the first bad
 * record, setting ok false, badRecord and error, while keeping everything decoded before it.
 * DecodeWatchResults appends rows to the list's Results and raises ResultCount on the entry whose
 * WatchID matches. Requests are a four-character code followed by their payload.
 */
#include "core/watch/WatchReplies.h"

#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "core/search/DecodeResultRows.h"

#include <algorithm>
#include <charconv>

namespace pelorin::watch {

using net::FIELD_SEP;
using net::RECORD_SEP;

// Examples: "+12" gives 12, "-7" gives -7, while "+-7", "+", "", "12a" and values beyond int give
// nullopt.
std::optional<int> ParseWatchInteger(std::string_view text) {
    // One sign at most: "+" is taken off here, "-" read by from_chars.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

namespace {

// Calls fn(index, fields) for each record; fn returns false to stop.
template <typename Fn> void ForEachRecord(std::string_view body, Fn fn) {
    // One field vector is reused for every record.
    std::vector<std::string> fields;
    std::size_t index = 0;
    for (const std::string& record : net::SplitFields(body, RECORD_SEP)) {
        net::SplitFields(record, FIELD_SEP, fields);
        if (!fn(index++, fields))
            return;
    }
}

std::string FieldCountError(std::size_t have, std::size_t want) {
    return "record has " + std::to_string(have) + " fields, " + std::to_string(want) + " expected";
}

} // namespace

// A group needs at least three fields, and any extra fields are ignored; two fields give "record
// has 2 fields, 3 expected".
WatchGroupsReply DecodeWatchGroups(std::string_view body) {
    WatchGroupsReply reply;
    ForEachRecord(body, [&](std::size_t index, const std::vector<std::string>& f) {
        std::optional<int> order;
        if (f.size() < 3)
            reply.error = FieldCountError(f.size(), 3);
        else if (f[0].empty())
            reply.error = "GroupID is empty";
        else if (!(order = ParseWatchInteger(f[1])))
            reply.error = "Order is not a number";
        if (!reply.error.empty()) {
            reply.ok = false;
            reply.badRecord = index;
            return false;
        }
        // order is set here, because the error stays empty only after ParseWatchInteger succeeded.
        reply.groups.push_back({f[0], *order, f[2]});
        return true;
    });
    return reply;
}

// Fields 1 to 17 fill the entry's conditions in a fixed order; a short record stops decoding
// before any of them are read.
WatchEntriesReply DecodeWatchEntries(std::string_view body) {
    WatchEntriesReply reply;
    ForEachRecord(body, [&](std::size_t index, const std::vector<std::string>& f) {
        std::optional<int> id;
        if (f.size() < kWatchEntryFieldCount)
            reply.error = FieldCountError(f.size(), kWatchEntryFieldCount);
        else if (!(id = ParseWatchInteger(f[0])))
            reply.error = "WatchID is not a number";
        if (!reply.error.empty()) {
            reply.ok = false;
            reply.badRecord = index;
            return false;
        }
        WatchEntryRecord e;
        e.WatchID = *id;
        TplSearchInfo& i = e.Info;
        i.Category1ID = f[1];
        i.Category1Name = f[2];
        i.Category2ID = f[3];
        i.Category2Name = f[4];
        i.PriceFrom = f[5];
        i.PriceTo = f[6];
        i.PriceStated = f[7];
        i.Keyword = f[8];
        i.DealingKind = f[9];
        i.SellerKind = f[10];
        i.ItemKind = f[11];
        i.SafeDealingKind = f[12];
        i.LoginKind = f[13];
        i.MarketRank = f[14];
        i.TheCheat = f[15];
        i.WatchGroupID = f[16];
        i.AssignedOnly = f[17];
        reply.entries.push_back(std::move(e));
        return true;
    });
    return reply;
}

WatchDecodeResult DecodeWatchResults(TplAlarmSearchList& list, std::string_view body) {
    WatchDecodeResult r;
    ResultTable& table = *list.Results;
    // firstRow is the table's size before appending, so LastDecode's range covers exactly this
    // reply's rows.
    r.firstRow = static_cast<ResultTable::Row>(table.Count());
    std::size_t index = 0;
    std::vector<std::string> f;
    for (const std::string& record : net::SplitFields(body, RECORD_SEP)) {
        // Field 0 is the WatchID; the 14 fields after it are those of a
        // search row without ItemKind, which stays empty (0).
        net::SplitFields(record, FIELD_SEP, f);
        // The WatchID is checked first, so an empty record reports a bad WatchID rather than a
        // field count.
        const std::optional<int> watchId = f.empty() ? std::nullopt : ParseWatchInteger(f[0]);
        if (!watchId)
            r.error = "WatchID is not a number";
        else if (f.size() < kWatchResultFieldCount)
            r.error = FieldCountError(f.size(), kWatchResultFieldCount);
        std::optional<ResultRowValues> values;
        if (r.error.empty()) {
            search::ResultRowFields row{}; // ItemKind, the last, stays empty
            // Copies the fields after the WatchID into the row.
            std::copy(f.begin() + 1, f.begin() + kWatchResultFieldCount, row.begin());
            // The WatchID goes into the row and is read back as PageNo below.
            values = search::ResultRowFromFields(row, *watchId, kRegDateDateBytes, r.error);
        }
        if (!values) {
            r.ok = false;
            r.badRecord = index;
            // Rows appended before the bad record stay in the table and are counted in added.
            return r;
        }
        table.Append(*values);
        // A row whose WatchID matches no entry is still kept; it just raises no count.
        if (TplAlarmSearch* entry = list.FindWatch(values->PageNo))
            ++entry->ResultCount;
        ++r.added;
        // index counts accepted records, so badRecord is the 0-based position of the failing one.
        ++index;
    }
    return r;
}

std::string WatchGroupsRequest(const std::string& memberId) {
    return "FF00" + memberId;
}

std::string WatchEntriesRequest(const std::string& email) {
    return "FL00" + email;
}

std::string WatchScanRequest(const std::string& email) {
    return "FD00" + email;
}

std::string WatchRegisterRequest(const TplSearchInfo& info) {
    return "FL02" + FormatSearchInfo(info);
}

std::string WatchDeleteRequest(int watchId) {
    return "FD06" + std::to_string(watchId);
}

// Unlike the plain prefix requests, these fields go through BuildRequest.
std::string GroupChangeRequest(int operation, const std::string& key, const std::string& group,
                               const std::string& name, const std::string& order) {
    // The operation follows the code directly: "FF04" "3" 0x01 key ...
    return net::BuildRequest("", "FF04", {std::to_string(operation), key, group, name, order});
}

bool IsReservedGroupName(std::string_view name) {
    static const std::string reserved[] = {K("전체 보기"), K("기타"), K("새 그룹")};
    for (const std::string& r : reserved)
        if (name.substr(0, r.size()) == r)
            return true;
    return false;
}

} // namespace pelorin::watch
