#pragma once

// Pure decoders of the market-watch replies, and the payloads of the
// requests. Nothing here touches a connection, so each can be fed any bytes.
//
//   WatchGroupsReply g = DecodeWatchGroups(body);        // FF00
//   WatchEntriesReply e = DecodeWatchEntries(body);      // FL00
//   WatchDecodeResult r = DecodeWatchResults(list, body); // FD00 into Results
//
// A record that cannot be decoded ends the walk: what came before it is
// kept, ok is false and error says why (ASCII).

#include "core/common/TplSearchInfo.h"
#include "core/watch/AlarmSearchList.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::watch {

inline constexpr int WM_WATCH_RESULTS = 42724;      // 0xA6E4
inline constexpr int WM_WATCH_FINISHED = 42726;     // 0xA6E6
inline constexpr int WM_SHOW_WATCH_RESULTS = 42734; // 0xA6EE

inline constexpr std::size_t kWatchEntryFieldCount = 18;
inline constexpr std::size_t kWatchResultFieldCount = 15;

// A decimal 32-bit integer, an optional sign, nothing else.
std::optional<int> ParseWatchInteger(std::string_view text);

struct WatchGroupRecord {
    std::string GroupID;
    int Order = 0;
    std::string Name;
};

struct WatchGroupsReply {
    std::vector<WatchGroupRecord> groups;
    bool ok = true;
    std::size_t badRecord = 0;
    std::string error;
};
WatchGroupsReply DecodeWatchGroups(std::string_view body);

struct WatchEntryRecord {
    int WatchID = -1;
    TplSearchInfo Info; // fields 1..17; WatchGroupID from field 16
};

struct WatchEntriesReply {
    std::vector<WatchEntryRecord> entries;
    bool ok = true;
    std::size_t badRecord = 0;
    std::string error;
};
WatchEntriesReply DecodeWatchEntries(std::string_view body);

// FD00: appends one row to list.Results per record (PageNo = WatchID) and
// raises the ResultCount of the entry the row belongs to. A bad record stops
// the reply: the rows before it stay with their counts, ok is false.
WatchDecodeResult DecodeWatchResults(TplAlarmSearchList& list, std::string_view body);

// What the worker and the window count for a reply: the rows posted, or 0
// when a record stopped the reply.
inline int WatchRowCount(const WatchDecodeResult& r) {
    return r.ok ? static_cast<int>(r.added) : 0;
}

// Request texts (code and payload, not enciphered).
std::string WatchGroupsRequest(const std::string& memberId); // FF00
std::string WatchEntriesRequest(const std::string& email);   // FL00
std::string WatchScanRequest(const std::string& email);      // FD00
std::string WatchRegisterRequest(const TplSearchInfo& info); // FL02
std::string WatchDeleteRequest(int watchId);                 // FD06
// FF04: operation, then key, group, name and order.
std::string GroupChangeRequest(int operation, const std::string& key, const std::string& group,
                               const std::string& name, const std::string& order);

enum GroupOperation {
    GROUP_ADD = 0,
    GROUP_RENAME = 1,
    GROUP_MOVE = 2,
    GROUP_DELETE = 3,
    ENTRY_MOVE = 12
};

// The names the tree keeps for its own nodes.
bool IsReservedGroupName(std::string_view name); // begins with one of them

} // namespace pelorin::watch
