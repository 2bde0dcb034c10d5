#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelorind::watch {

// One listing matched for one watch entry and not yet delivered by FD00.
// The row text is shared by every entry the listing matched.
struct PendingHit {
    std::uint64_t seq = 0;
    std::int32_t watchId = 0;
    std::int64_t listingId = 0;
    std::int64_t matchedAt = 0;
    std::shared_ptr<const std::string> row;
};

// The undelivered hits of every member, oldest first, in memory: matching
// an arriving listing then costs no storage write, and FD00 no storage at
// all. Bounded per member (the oldest go first) and by age.
class PendingHits {
public:
    struct Limits {
        std::size_t perMember = 300;
        std::int64_t maxAgeSeconds = 3 * 86400;
    };
    explicit PendingHits(Limits limits) : limits_(limits) {}

    void Push(const std::string& memberId, std::int32_t watchId, std::int64_t listingId,
              std::shared_ptr<const std::string> row, std::int64_t now);

    // Takes up to max of the member's oldest hits. Two scans of one member at
    // the same time (the client may overlap them) get different hits.
    std::vector<PendingHit> Take(const std::string& memberId, std::size_t max);
    // Returns hits whose reply could not be written, ahead of the rest.
    void PutBack(const std::string& memberId, std::vector<PendingHit> hits);

    void DropWatch(const std::string& memberId, std::int32_t watchId);
    void DropMember(const std::string& memberId);
    // A listing that left the store (sold, removed) is no news any more.
    void DropListing(std::int64_t listingId);

    // Everything, member by member, for saving at shutdown.
    std::vector<std::pair<std::string, PendingHit>> All();
    std::size_t Size();

private:
    const Limits limits_;
    std::mutex mutex_;
    std::uint64_t nextSeq_ = 1;
    std::unordered_map<std::string, std::deque<PendingHit>> members_;
};

} // namespace pelorind::watch
