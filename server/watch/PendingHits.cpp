/*
 * Keeps each member's undelivered hits in a deque under one mutex, pushed at the back and taken
 * from the front. A sequence number shared by all members lets All restore arrival order across
 * them. Take and PutBack pair up around a delivery, and the Drop methods prune hits whose watch,
 * member or listing is gone.
 */
#include "server/watch/PendingHits.h"

#include <algorithm>
#include <iterator>

namespace pelorind::watch {

void PendingHits::Push(const std::string& memberId, std::int32_t watchId, std::int64_t listingId,
                       std::shared_ptr<const std::string> row, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto& queue = members_[memberId];
    // Trims before pushing. With perMember 300 and 300 queued, the oldest goes, so the queue stays
    // at 300. A front hit older than now minus maxAgeSeconds is dropped too. Only the front is
    // tested because hits are queued in push order.
    while (!queue.empty() && (queue.size() >= limits_.perMember ||
                              queue.front().matchedAt < now - limits_.maxAgeSeconds)) {
        queue.pop_front();
    }
    queue.push_back({nextSeq_++, watchId, listingId, now, std::move(row)});
}

std::vector<PendingHit> PendingHits::Take(const std::string& memberId, std::size_t max) {
    std::lock_guard lock(mutex_);
    auto it = members_.find(memberId);
    if (it == members_.end()) {
        return {};
    }
    auto& queue = it->second;
    // Takes min(max, queue size) hits from the front. A member whose queue empties is erased from
    // the map.
    const auto count = static_cast<std::ptrdiff_t>(std::min(max, queue.size()));
    std::vector<PendingHit> taken(std::make_move_iterator(queue.begin()),
                                  std::make_move_iterator(queue.begin() + count));
    queue.erase(queue.begin(), queue.begin() + count);
    if (queue.empty()) {
        members_.erase(it);
    }
    return taken;
}

void PendingHits::PutBack(const std::string& memberId, std::vector<PendingHit> hits) {
    if (hits.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // operator[] recreates the member's queue if Take had erased it.
    auto& queue = members_[memberId];
    // Taken hits are older than anything still queued, so they go in front.
    queue.insert(queue.begin(), std::make_move_iterator(hits.begin()),
                 std::make_move_iterator(hits.end()));
}

void PendingHits::DropWatch(const std::string& memberId, std::int32_t watchId) {
    std::lock_guard lock(mutex_);
    auto it = members_.find(memberId);
    if (it != members_.end()) {
        std::erase_if(it->second, [&](const PendingHit& hit) { return hit.watchId == watchId; });
    }
}

void PendingHits::DropMember(const std::string& memberId) {
    std::lock_guard lock(mutex_);
    members_.erase(memberId);
}

void PendingHits::DropListing(std::int64_t listingId) {
    std::lock_guard lock(mutex_);
    for (auto& [member, queue] : members_) {
        std::erase_if(queue, [&](const PendingHit& hit) { return hit.listingId == listingId; });
    }
}

std::vector<std::pair<std::string, PendingHit>> PendingHits::All() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, PendingHit>> all;
    for (const auto& [member, queue] : members_) {
        for (const auto& hit : queue) {
            all.emplace_back(member, hit);
        }
    }
    // Sorting by seq turns the member-by-member grouping back into one arrival order.
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.second.seq < b.second.seq; });
    return all;
}

std::size_t PendingHits::Size() {
    std::lock_guard lock(mutex_);
    std::size_t size = 0;
    for (const auto& [member, queue] : members_) {
        size += queue.size();
    }
    return size;
}

} // namespace pelorind::watch
