#pragma once

// The market-watch model: one TplAlarmSearch per saved search, the list that
// owns them with the table collecting their scan results, and the record of
// a group node.
//
//   auto list = std::make_shared<TplAlarmSearchList>();
//   int at = list->AddWatch(info);            // WatchID -1 until registered
//   list->WatchAt(at)->WatchID = 17;
//   list->FindWatch(17)->ResultCount += 1;
//   list->RemoveWatch(-1);                    // every entry, and the rows
//
// Position 0 of Entries is always the placeholder "전체 보기" without an
// entry. In Results, PageNo holds the WatchID of the row's entry and Marker
// the WatchID selected in the tree (0: all). Owner thread only.

#include "core/common/ResultTable.h"
#include "core/common/TplSearchInfo.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelorin::watch {

struct TplAlarmSearch {
    TplSearchInfo Info;
    int WatchID = -1;
    int ResultCount = 0;
    int AlarmedCount = 0;
};

struct TplGroupInfo {
    std::string GroupID; // "0" for the others group
    int Order = 0;       // among the root's children, from 1
};

// Why the last reply stopped decoding (see DecodeWatchResults).
struct WatchDecodeResult {
    std::size_t added = 0;
    ResultTable::Row firstRow = 0;
    bool ok = true;
    std::size_t badRecord = 0; // 0-based
    std::string error;         // ASCII
};

class TplAlarmSearchList {
public:
    TplAlarmSearchList();

    using Pair = std::pair<std::string, std::shared_ptr<TplAlarmSearch>>;
    std::vector<Pair> Entries;
    std::shared_ptr<ResultTable> Results;

    // The last scan reply's rows: [LastDecode.firstRow, + LastDecode.added).
    WatchDecodeResult LastDecode;

    int AddWatch(const TplSearchInfo& conditions);
    TplAlarmSearch* WatchAt(int position) const;
    std::shared_ptr<TplAlarmSearch> SharedWatchAt(int position) const;
    int IndexOfWatch(int watchId) const;
    TplAlarmSearch* FindWatch(int watchId) const;
    // -1 removes every entry and empties Results.
    void RemoveWatch(int position);
    // The position of entry, -1 when it is not in the list.
    int IndexOfEntry(const TplAlarmSearch* entry) const;
    // Real entries (without the placeholder).
    int WatchCount() const { return static_cast<int>(Entries.size()) - 1; }
};

inline const char* const kAllWatchesKeyUtf8 = "전체 보기";

// Deletes the rows of Results with these IDs. The table keeps the order of
// the rows left; their IDs are given again from 1 in that order.
void RemoveWatchRows(TplAlarmSearchList& list, const std::vector<int>& ids);

// The position of the first real entry with the same conditions (the eleven
// compared fields), -1 when none.
int FindSameWatch(const TplAlarmSearchList& list, const TplSearchInfo& conditions);
bool SameWatchConditions(const TplSearchInfo& a, const TplSearchInfo& b);

} // namespace pelorin::watch
