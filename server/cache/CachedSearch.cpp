/*
 * Serves searches through a hot cache. The cache key is built from the conditions, the member's
 * lists, the page size and the result limit; a hit replays kept frames, while a miss runs the
 * search through a writer that copies its frames. A reply that went out whole, within an eighth of
 * the cache's byte limit, is stored with its listing IDs and an expiry, unless the member's lists
 * changed meanwhile. On shared storage the cache is used only under a nonzero link epoch.
 */
#include "server/cache/CachedSearch.h"

#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "server/cache/SearchKey.h"
#include "server/core/ServerContext.h"
#include "server/search/Handlers.h"

#include <algorithm>
#include <limits>

namespace pelorind::cache {
namespace {

// Passes every frame on and keeps a copy of them, up to a size. The end
// marker is held back until SendEnd, so that the reply is kept before its
// client can ask again.
class KeepingWriter final : public ReplyWriter {
public:
    KeepingWriter(ReplyWriter& out, std::size_t maxBytes) : out_(out), maxBytes_(maxBytes) {}

    // Each frame is enciphered and framed the same way as when sent, and counted toward the size
    // even when it is the end marker.
    bool Send(std::string_view code, std::string_view body) override {
        std::string plain;
        plain.reserve(code.size() + body.size());
        plain.append(code).append(body);
        std::string frame = pelorin::net::EncodeFrame(pelorin::net::EncipherPayload(plain));
        bytes_ += frame.size();
        if (body == "_PLEND_") {
            end_ = std::move(frame);
            return true;
        }
        const bool sent = out_.SendFrame(frame);
        // A failed send or too many bytes stops keeping for the rest of the reply and drops what
        // was kept.
        if (!sent || bytes_ > maxBytes_) {
            keeping_ = false;
            frames_.clear();
        } else if (keeping_) {
            frames_.push_back(std::move(frame));
        }
        return sent;
    }
    bool SendFrame(std::string_view frame) override {
        keeping_ = false; // not made here: nothing known of it
        return out_.SendFrame(frame);
    }

    // The frames, end marker included, when the reply ended normally and
    // every frame went out.
    std::optional<std::vector<std::string>> Whole() const {
        // Without a held end marker the reply did not end normally, so nothing is offered.
        if (!keeping_ || !end_ || bytes_ > maxBytes_) {
            return std::nullopt;
        }
        std::vector<std::string> whole = frames_;
        whole.push_back(*end_);
        return whole;
    }
    void SendEnd() {
        if (end_) {
            out_.SendFrame(*end_);
        }
    }

private:
    ReplyWriter& out_;
    const std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    bool keeping_ = true;
    std::optional<std::string> end_;
    std::vector<std::string> frames_;
};

// A reply with a listing-age condition changes by itself once its oldest
// row grows too old.
std::int64_t ExpiryOf(const SearchConditions& c, std::int64_t oldestRow, std::int64_t now,
                      std::int64_t maxAge) {
    // For example, now 100000 and maxAge 300 give 100300. With searchTermDays 1 and the oldest row
    // at 13700, 13700 + 86400 + 1 = 100101 is smaller and wins. An oldestRow at the int64 maximum
    // skips this limit.
    std::int64_t expires = now + maxAge;
    if (c.searchTermDays > 0 && oldestRow != std::numeric_limits<std::int64_t>::max()) {
        expires = std::min(expires, oldestRow + std::int64_t{c.searchTermDays} * 86400 + 1);
    }
    return expires;
}

bool ForMember(const SearchConditions& c) {
    // An empty key or "0" means no member.
    return !c.memberKey.empty() && c.memberKey != "0";
}

void LogKeyword(ServerContext& context, const SearchConditions& c, std::int64_t now) {
    if (c.mode == SearchConditions::Mode::Keyword && c.searchKind == 0) {
        context.Defer(
            [keyword = c.keyword, now](Database& db) { LogSearchedKeyword(db, keyword, now); });
    }
}

} // namespace

bool CachedSearch::HearsEveryChange(ServerContext& context) {
    // Without shared storage this server sees every change. With it, a zero link epoch bypasses
    // the cache, and an epoch differing from the last one seen clears the cache first.
    if (!context.SharedStorage()) {
        return true;
    }
    const std::uint64_t epoch = context.NodeLinkEpoch();
    if (epoch == 0) {
        return false;
    }
    if (linkEpoch_.exchange(epoch) != epoch) {
        cache_->Clear();
    }
    return true;
}

void CachedSearch::Handle(const Request& request, ReplyWriter& writer, ServerContext& context) {
    if (!HearsEveryChange(context)) {
        HandleSearch(request, writer, context);
        return;
    }
    SearchConditions conditions = ParseSearchConditions(request.fields);
    const std::int64_t now = context.Now();
    const int maxResults = context.CurrentLimits().maxResults;
    const std::string memberLists = [&] {
        if (!ForMember(conditions)) {
            return std::string();
        }
        auto db = context.SearchDb();
        return MemberListsPart(*db, conditions);
    }();
    const std::string key =
        SearchKey(conditions, memberLists, context.Config().pageSize, maxResults);
    // A hit replays the kept frames, end marker included, and stops at the first failed send
    // without logging the keyword.
    if (const HotCache::Frames frames = cache_->Find(key, now)) {
        for (const std::string& frame : *frames) {
            if (!writer.SendFrame(frame)) {
                return;
            }
        }
        LogKeyword(context, conditions, now);
        return;
    }

    // The ticket is taken before the search runs and is handed to Store with the result.
    const HotCache::Ticket ticket = cache_->Take();
    KeptReply reply;
    // One reply may use at most an eighth of the cache's byte limit.
    KeepingWriter keeping(writer, cache_->GetLimits().maxBytes / 8);
    // Each listing sent records its ID and may lower the oldest registration time.
    HandleSearchSeeing(request, keeping, context, [&](const Listing& listing) {
        reply.listings.push_back(listing.id);
        reply.oldestRow = std::min(reply.oldestRow, listing.regTime);
    });
    if (auto frames = keeping.Whole()) {
        reply.frames = std::move(*frames);
        try {
            // A throw while keeping only loses the cache entry; the reply still ends below.
            Keep(key, std::move(reply), std::move(conditions), memberLists, ticket, now, context);
        } catch (const std::exception&) {
            // Not kept: the next search for it runs on the database again.
        }
    }
    keeping.SendEnd();
}

void CachedSearch::Keep(const std::string& key, KeptReply reply, SearchConditions conditions,
                        const std::string& memberLists, const HotCache::Ticket& ticket,
                        std::int64_t now, ServerContext& context) {
    {
        auto db = context.SearchDb();
        // Categories are resolved on the conditions kept with the reply, on the same connection as
        // the member-list check.
        ResolveCategories(*db, conditions);
        // Lists changed while the search ran: its rows may be of either.
        if (ForMember(conditions) && MemberListsPart(*db, conditions) != memberLists) {
            return;
        }
    }
    std::sort(reply.listings.begin(), reply.listings.end());
    reply.expiresAt = ExpiryOf(conditions, reply.oldestRow, now, cache_->GetLimits().maxAgeSeconds);
    reply.conditions = std::move(conditions);
    cache_->Store(key, std::move(reply), ticket, now);
}

} // namespace pelorind::cache
