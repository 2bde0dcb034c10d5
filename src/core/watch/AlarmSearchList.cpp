/*
 * Keeps the watch list, where Entries pairs a key with a shared TplAlarmSearch and position 0
 * holds the placeholder with a null pointer. For that reason, lookups by position refuse 0 and
 * scans skip null pointers. RemoveWatchRows swaps in a new Results table instead of editing the
 * old one, so holders of the old pointer keep a consistent table. LastDecode is reset whenever
 * rows go away, because its range would no longer match.
 */
#include "core/watch/AlarmSearchList.h"

#include "core/common/Cp949.h"

#include <unordered_set>

namespace pelorin::watch {

// The placeholder occupies position 0, so the first AddWatch returns 1.
TplAlarmSearchList::TplAlarmSearchList() : Results(std::make_shared<ResultTable>()) {
    Entries.emplace_back(K(kAllWatchesKeyUtf8), nullptr);
}

int TplAlarmSearchList::AddWatch(const TplSearchInfo& conditions) {
    auto entry = std::make_shared<TplAlarmSearch>();
    entry->Info = conditions;
    // The keyword becomes the entry's key; WatchID stays -1 until a registration sets it.
    Entries.emplace_back(conditions.Keyword, std::move(entry));
    return static_cast<int>(Entries.size()) - 1;
}

std::shared_ptr<TplAlarmSearch> TplAlarmSearchList::SharedWatchAt(int position) const {
    // Position 0, a negative position or one past the end gives null, so WatchAt is null there
    // too.
    if (position <= 0 || position >= static_cast<int>(Entries.size()))
        return nullptr;
    return Entries[static_cast<std::size_t>(position)].second;
}

TplAlarmSearch* TplAlarmSearchList::WatchAt(int position) const {
    return SharedWatchAt(position).get();
}

// Returns the first match; several unregistered entries all share WatchID -1, so looking up -1
// finds the earliest of them.
int TplAlarmSearchList::IndexOfWatch(int watchId) const {
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].second && Entries[i].second->WatchID == watchId)
            return static_cast<int>(i);
    return -1;
}

TplAlarmSearch* TplAlarmSearchList::FindWatch(int watchId) const {
    // A missing ID gives -1, which WatchAt turns into null.
    return WatchAt(IndexOfWatch(watchId));
}

int TplAlarmSearchList::IndexOfEntry(const TplAlarmSearch* entry) const {
    for (std::size_t i = 1; i < Entries.size(); ++i)
        if (entry != nullptr && Entries[i].second.get() == entry)
            return static_cast<int>(i);
    return -1;
}

void TplAlarmSearchList::RemoveWatch(int position) {
    // Walks backwards so erasing keeps the remaining indices valid; only the placeholder, whose
    // pointer is null, survives.
    if (position == -1) {
        for (std::size_t i = Entries.size(); i-- > 0;)
            if (Entries[i].second)
                Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(i));
        Results->Clear();
        LastDecode = {};
        return;
    }
    // The placeholder and positions out of range are ignored.
    if (position < 0 || position >= static_cast<int>(Entries.size()) ||
        !Entries[static_cast<std::size_t>(position)].second)
        return;
    Entries.erase(Entries.begin() + position);
}

void RemoveWatchRows(TplAlarmSearchList& list, const std::vector<int>& ids) {
    if (ids.empty())
        return;
    // Rows are kept by their ID column: a row is dropped when its ID is in ids, and duplicates in
    // ids change nothing.
    const std::unordered_set<int> gone(ids.begin(), ids.end());
    const ResultTable& old = *list.Results;
    auto fresh = std::make_shared<ResultTable>();
    fresh->Marker = old.Marker;
    for (ResultTable::Row r = 0; r < old.Count(); ++r) {
        if (gone.count(old.ID(r)) != 0)
            continue;
        fresh->Append(old.Values(r));
    }
    list.Results = std::move(fresh);
    // LastDecode's row range referred to the old table, so it is dropped.
    list.LastDecode = {};
}

// Names, MarketRank, TheCheat, WatchGroupID and AssignedOnly are left out, so watches that differ
// only there count as the same.
bool SameWatchConditions(const TplSearchInfo& a, const TplSearchInfo& b) {
    return a.Category1ID == b.Category1ID && a.Category2ID == b.Category2ID &&
           a.PriceFrom == b.PriceFrom && a.PriceTo == b.PriceTo && a.PriceStated == b.PriceStated &&
           a.Keyword == b.Keyword && a.DealingKind == b.DealingKind &&
           a.SellerKind == b.SellerKind && a.ItemKind == b.ItemKind &&
           a.SafeDealingKind == b.SafeDealingKind && a.LoginKind == b.LoginKind;
}

int FindSameWatch(const TplAlarmSearchList& list, const TplSearchInfo& conditions) {
    // Starts at 1 to skip the placeholder.
    for (std::size_t i = 1; i < list.Entries.size(); ++i)
        if (list.Entries[i].second && SameWatchConditions(list.Entries[i].second->Info, conditions))
            return static_cast<int>(i);
    return -1;
}

} // namespace pelorin::watch
