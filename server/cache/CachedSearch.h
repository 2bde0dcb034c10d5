#pragma once

#include "server/cache/HotCache.h"
#include "server/core/Handler.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace pelorind::cache {

// SN00 in front of the search: a kept reply is written again frame by frame
// (no database, no cipher); otherwise the search answers and its reply is
// kept when it ended normally and fits. The searched keyword is logged for
// the recent-keyword page either way.
class CachedSearch {
public:
    explicit CachedSearch(std::shared_ptr<HotCache> cache) : cache_(std::move(cache)) {}

    void Handle(const Request& request, ReplyWriter& writer, ServerContext& context);

private:
    // False while this node may be missing other nodes' changes; clears the
    // cache whenever their link was lost or opened again.
    bool HearsEveryChange(ServerContext& context);

    // Stores a reply that went out whole, unless the member's lists changed
    // while it was computed.
    void Keep(const std::string& key, KeptReply reply, SearchConditions conditions,
              const std::string& memberLists, const HotCache::Ticket& ticket, std::int64_t now,
              ServerContext& context);

    std::shared_ptr<HotCache> cache_;
    std::atomic<std::uint64_t> linkEpoch_{0};
};

} // namespace pelorind::cache
