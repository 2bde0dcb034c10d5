/*
 * Connects the listing store to the watch matcher and to where hits wait for delivery. Load fills
 * the matcher with every stored watch and market list. Each arriving or changed listing goes
 * through Record, which matches it, filters it against per-item alert state and gives every hit
 * one shared result row. Without shared storage, hits wait in the in-memory pending_ queue,
 * written to watch_hits by Save (called from the destructor) and read back by Load. With shared
 * storage, hits go straight to the database through the StoredHits functions, and other nodes are
 * told of watch changes. OnStore can decide alerts earlier, during the store, and leave the result
 * in decided_ for Record to take.
 */
#include "server/watch/WatchService.h"

#include "server/cluster/LinkRules.h"
#include "server/core/ServerContext.h"
#include "server/store/Database.h"
#include "server/watch/StoredHits.h"
#include "server/watch/WatchRows.h"

#include <charconv>

namespace pelorind::watch {

ListingFacts FactsOf(const Listing& l) {
    ListingFacts facts;
    facts.listingId = l.id;
    facts.subject = l.subject;
    facts.category1 = l.category1;
    facts.category2 = l.category2;
    // A zero or negative priceValue leaves price empty; the matcher then treats it as 0.
    if (l.priceValue > 0) {
        facts.price = l.priceValue;
    }
    facts.dealingKind = l.dealingKind;
    facts.sellerKind = l.sellerKind;
    facts.itemKind = l.itemKind;
    facts.safeDealingKind = l.safeDealing;
    facts.loginKind = l.loginKind;
    facts.marketId = l.marketId;
    facts.marketRank = l.marketRank;
    facts.cheatCount = l.cheatCount;
    facts.regTime = l.regTime;
    return facts;
}

WatchService::WatchService(ServerContext& context, std::shared_ptr<member::MemberService> members,
                           Limits limits)
    : context_(context), members_(std::move(members)), limits_(limits),
      matcher_([this](std::string_view id) { return ResolveCategory(id); }),
      pending_(limits.pending) {
}

WatchService::~WatchService() {
    try {
        auto db = context_.Db();
        // A destructor must not let Save's exceptions out, so they are caught here.
        Save(*db);
    } catch (const std::exception&) {
        // Shutting down: the hits are lost, the watches themselves are stored.
    }
}

bool WatchService::Shared() const {
    return context_.SharedStorage();
}

void WatchService::Save(Database& db) {
    const auto all = pending_.All();
    if (all.empty()) {
        return;
    }
    // All hits go in one transaction. ON CONFLICT DO NOTHING meets the watch_hits_once unique
    // index, so a hit already in the table is skipped instead of failing the batch.
    db.Transaction([&] {
        // Entries deleted meanwhile would break the foreign key: skipped.
        auto& insert = db.Cached(
            "INSERT INTO watch_hits(member_id, watch_id, listing_id, matched_at, row) "
            "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS(SELECT 1 FROM watches WHERE watch_id = ?2 "
            "AND member_id = ?1) ON CONFLICT DO NOTHING");
        for (const auto& [member, hit] : all) {
            insert.Reset();
            insert
                .BindAll(member, std::int64_t{hit.watchId}, hit.listingId, hit.matchedAt, *hit.row)
                .Run();
        }
    });
}

std::optional<std::int64_t> WatchService::ResolveCategory(std::string_view id) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // Bad text and 0 mean every category, as in DefaultCategory.
    if (ec != std::errc() || end != id.data() + id.size() || value == 0) {
        return std::nullopt;
    }
    std::lock_guard lock(categoryMutex_);
    // The "all" categories load once, lazily, under categoryMutex_. If the table is missing or has
    // no such rows, categoriesLoaded_ stays false and the next call tries again.
    if (!categoriesLoaded_) {
        auto db = context_.Db();
        if (db->TableExists("categories")) {
            auto all = db->Prepare("SELECT category_id FROM categories WHERE is_all <> 0");
            while (all.Step()) {
                allCategories_.insert(all.Int(0));
            }
            categoriesLoaded_ = !allCategories_.empty();
        }
    }
    // A category marked is_all resolves to empty, so a search on it ignores that level: id "12"
    // with is_all set gives nullopt.
    return allCategories_.contains(value) ? std::nullopt : std::optional<std::int64_t>(value);
}

void WatchService::Load(Database& db) {
    LoadWatches(db, nullptr);
    alerts_.Load(db);
    if (!Shared()) {
        // Without shared storage, the stored hits move into memory in hit_id order and the table
        // is emptied in the same transaction, so Save can later write them again without
        // duplicates.
        db.Transaction([&] {
            auto saved = db.Prepare("SELECT member_id, watch_id, listing_id, matched_at, row "
                                    "FROM watch_hits ORDER BY hit_id");
            while (saved.Step()) {
                // Column 4 is the row and column 3 is matched_at; Push takes the row before the
                // time.
                pending_.Push(saved.Text(0), static_cast<std::int32_t>(saved.Int(1)), saved.Int(2),
                              std::make_shared<const std::string>(saved.Text(4)), saved.Int(3));
            }
            db.Exec("DELETE FROM watch_hits");
        });
    }
    // Every member in either market table gets both lists read, so one with only exclusions is
    // covered too.
    auto members = db.Prepare("SELECT member_id FROM assigned_markets UNION "
                              "SELECT member_id FROM excluded_markets");
    while (members.Step()) {
        ReloadMarkets(db, members.Text(0));
    }
}

void WatchService::LoadWatches(Database& db, const std::string* memberId) {
    auto watches = db.Prepare(
        std::string("SELECT watch_id, member_id, assigned_only, category1_id, category2_id, "
                    "price_from, price_to, price_stated, keyword, dealing_kind, seller_kind, "
                    "item_kind, safe_dealing_kind, login_kind, market_rank, search_term, "
                    "the_cheat FROM watches") +
        (memberId != nullptr ? " WHERE member_id = ?" : ""));
    if (memberId != nullptr) {
        watches.Bind(1, *memberId);
    }
    while (watches.Step()) {
        // memberKey is not read back and stays empty; the matcher does not use it.
        WatchConditions c;
        c.assignedOnly = watches.Text(2);
        c.category1Id = watches.Text(3);
        c.category2Id = watches.Text(4);
        c.priceFrom = watches.Text(5);
        c.priceTo = watches.Text(6);
        c.priceStated = watches.Text(7);
        c.keyword = watches.Text(8);
        c.dealingKind = watches.Text(9);
        c.sellerKind = watches.Text(10);
        c.itemKind = watches.Text(11);
        c.safeDealingKind = watches.Text(12);
        c.loginKind = watches.Text(13);
        c.marketRank = watches.Text(14);
        c.searchTerm = watches.Text(15);
        c.theCheat = watches.Text(16);
        matcher_.Add(static_cast<std::int32_t>(watches.Int(0)), watches.Text(1), c);
    }
}

void WatchService::AddWatch(std::int32_t watchId, const std::string& memberId,
                            const WatchConditions& c) {
    matcher_.Add(watchId, memberId, c);
    // The matcher changes here first; other nodes reload the whole member on the message.
    TellNodes("watches", memberId);
}

void WatchService::RemoveWatch(std::int32_t watchId, const std::string& memberId) {
    matcher_.Remove(watchId);
    // Removing a watch also clears its alert state and its waiting in-memory hits, so a deleted
    // entry delivers nothing from memory.
    alerts_.Forget(watchId);
    pending_.DropWatch(memberId, watchId);
    TellNodes("watches", memberId);
}

void WatchService::RemoveMember(const std::string& memberId) {
    matcher_.RemoveMember(memberId);
    pending_.DropMember(memberId);
    TellNodes("member-gone", memberId);
}

void WatchService::TellNodes(const std::string& kind, const std::string& memberId) {
    // A single node has no one to tell.
    if (!Shared()) {
        return;
    }
    try {
        // Errors are swallowed, so a watch change never fails because its announcement did.
        auto db = context_.Db();
        context_.Announce(*db, kind, memberId);
    } catch (const std::exception&) {
        // The other nodes load the member again at their next start.
    }
}

void WatchService::OnNodeMessage(const std::string& kind, const std::string& memberId) {
    // Both kinds drop the member's rules. Only "watches" reloads rules and markets from the
    // database, so "member-gone" leaves the member absent.
    matcher_.RemoveMember(memberId);
    if (kind == "watches") {
        auto db = context_.Db();
        LoadWatches(*db, &memberId);
        ReloadMarkets(*db, memberId);
    }
}

void WatchService::ReloadMarkets(Database& db, const std::string& memberId) {
    auto read = [&](const char* sql) {
        std::vector<std::int64_t> ids;
        auto& list = db.Cached(sql);
        list.Bind(1, memberId);
        while (list.Step()) {
            ids.push_back(list.Int(0));
        }
        return ids;
    };
    auto assigned = read("SELECT market_id FROM assigned_markets WHERE member_id = ?");
    auto excluded = read("SELECT market_id FROM excluded_markets WHERE member_id = ?");
    matcher_.SetMarkets(memberId, std::move(assigned), std::move(excluded));
}

void WatchService::ReloadMarketsAndTell(Database& db, const std::string& memberId) {
    ReloadMarkets(db, memberId);
    TellNodes("watches", memberId);
}

std::size_t WatchService::OnArrival(const Listing& listing) {
    return Record(listing, ClusterAlerts::Came::New);
}

std::size_t WatchService::OnChange(const Listing& listing) {
    return Record(listing, ClusterAlerts::Came::Changed);
}

namespace {

// What the hook's listing must still be for a decision taken when it was
// stored to apply.
std::string Stamp(const Listing& l, ClusterAlerts::Came came) {
    // Example: if the price changes between OnStore and Record, the stamps differ and the stored
    // decision is not used.
    return std::to_string(static_cast<int>(came)) + ' ' + std::to_string(l.priceValue) + ' ' +
           std::to_string(l.regTime) + ' ' + std::to_string(l.marketId) + ' ' + l.subject;
}

// Bound on decided_, which otherwise keeps entries for listings that never reach Record.
constexpr std::size_t kMostDecided = 4096;
// No listing links to a cluster whose last listing is older than the
// longest of the linking rules' windows.
constexpr std::int64_t kColdAfterSeconds = cluster::LinkLimits{}.sellerWindowSeconds;
constexpr std::int64_t kPruneEvery = 256; // listings
constexpr int kPruneItems = 500;

} // namespace

void WatchService::OnStore(Database& db, const Listing& listing, bool changed) {
    // Runs on every 256th listing id (256, 512, ...), with the cutoff now minus kColdAfterSeconds
    // and a cap of kPruneItems.
    if (listing.id % kPruneEvery == 0) {
        ClusterAlerts::PruneCold(db, context_.Now() - kColdAfterSeconds, kPruneItems);
    }
    if (Shared()) {
        return; // every node hears of the listing: decided under the write lock then
    }
    const auto came = changed ? ClusterAlerts::Came::Changed : ClusterAlerts::Came::New;
    // Decide gets this store's database and the raw matches. Its result waits in decided_, keyed
    // by listing id and tagged with the stamp of the listing as decided.
    auto hits = alerts_.Decide(db, listing, matcher_.Match(FactsOf(listing), context_.Now()), came);
    std::lock_guard lock(decidedMutex_);
    decided_[listing.id] = {Stamp(listing, came), std::move(hits)};
    // Over the cap, entries are removed from the start of decided_ until kMostDecided remain.
    while (decided_.size() > kMostDecided) {
        decided_.erase(decided_.begin());
    }
}

std::optional<std::vector<WatchHit>> WatchService::TakeDecided(const Listing& listing,
                                                               ClusterAlerts::Came came) {
    std::lock_guard lock(decidedMutex_);
    const auto it = decided_.find(listing.id);
    // No entry means OnStore did not decide this listing, so Record matches and filters on its
    // own.
    if (it == decided_.end()) {
        return std::nullopt;
    }
    std::optional<std::vector<WatchHit>> hits;
    // A stale stamp still erases the entry but returns empty, the same as no entry.
    if (it->second.stamp == Stamp(listing, came)) {
        hits = std::move(it->second.hits);
    }
    decided_.erase(it);
    return hits;
}

std::size_t WatchService::Record(const Listing& listing, ClusterAlerts::Came came) {
    const std::int64_t now = context_.Now();
    auto decided = TakeDecided(listing, came);
    std::vector<WatchHit> hits =
        decided ? std::move(*decided) : matcher_.Match(FactsOf(listing), now);
    if (hits.empty()) {
        return 0;
    }
    auto db = context_.Db();
    if (!decided) {
        // One alert per item and watch, unless the watch asks for more.
        hits = alerts_.Filter(*db, listing, std::move(hits), came);
    }
    if (hits.empty()) {
        return 0;
    }
    // One row text is shared by every hit of this listing.
    const auto row = std::make_shared<const std::string>(FormatWatchRowBody(listing));
    if (Shared()) {
        std::size_t stored = 0;
        db->Transaction([&] {
            // claim is true only for a new listing, never for a change.
            stored = StoreHitsOnce(*db, listing.id, hits, *row, now, limits_.pending,
                                   came == ClusterAlerts::Came::New);
        });
        return stored;
    }
    for (const auto& hit : hits) {
        pending_.Push(hit.memberId, hit.watchId, listing.id, row, now);
    }
    return hits.size();
}

void WatchService::OnWithdrawal(std::int64_t listingId) {
    if (Shared()) {
        auto db = context_.Db();
        // Deleting by listing_id uses the watch_hits_listing index from the last migration step.
        db->Cached("DELETE FROM watch_hits WHERE listing_id = ?").Bind(1, listingId).Run();
        return;
    }
    pending_.DropListing(listingId);
}

void MigrateWatchSchema(Database& db) {
    // Steps are handed to Migrate in this order; the second and third depend on watch_hits from
    // the first.
    static const std::vector<std::string> steps = {
        R"sql(
CREATE TABLE watch_groups(
  group_id INTEGER PRIMARY KEY AUTOINCREMENT,
  member_id TEXT NOT NULL REFERENCES members(member_id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL);
CREATE INDEX watch_groups_member ON watch_groups(member_id, sort_order);
CREATE TABLE watches(
  watch_id INTEGER PRIMARY KEY AUTOINCREMENT,
  member_id TEXT NOT NULL REFERENCES members(member_id) ON DELETE CASCADE,
  group_id INTEGER NOT NULL DEFAULT 0,
  sort_key INTEGER NOT NULL DEFAULT 0,
  assigned_only TEXT NOT NULL,
  category1_id TEXT NOT NULL,
  category2_id TEXT NOT NULL,
  price_from TEXT NOT NULL,
  price_to TEXT NOT NULL,
  price_stated TEXT NOT NULL,
  keyword TEXT NOT NULL,
  dealing_kind TEXT NOT NULL,
  seller_kind TEXT NOT NULL,
  item_kind TEXT NOT NULL,
  safe_dealing_kind TEXT NOT NULL,
  login_kind TEXT NOT NULL,
  market_rank TEXT NOT NULL,
  search_term TEXT NOT NULL,
  the_cheat TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX watches_member ON watches(member_id, sort_key);
CREATE INDEX watches_group ON watches(group_id);
CREATE TABLE watch_hits(
  hit_id INTEGER PRIMARY KEY AUTOINCREMENT,
  member_id TEXT NOT NULL REFERENCES members(member_id) ON DELETE CASCADE,
  watch_id INTEGER NOT NULL REFERENCES watches(watch_id) ON DELETE CASCADE,
  listing_id INTEGER NOT NULL,
  matched_at INTEGER NOT NULL,
  row TEXT NOT NULL);
CREATE INDEX watch_hits_member ON watch_hits(member_id, hit_id);
CREATE INDEX watch_hits_watch ON watch_hits(watch_id);
CREATE INDEX watch_hits_time ON watch_hits(matched_at);
)sql",
        // Several nodes over one database: a hit is stored once, and the
        // node that first claims an arriving listing stores its hits.
        R"sql(
CREATE UNIQUE INDEX watch_hits_once ON watch_hits(watch_id, listing_id);
CREATE TABLE watch_arrivals(
  listing_id INTEGER PRIMARY KEY,
  matched_at INTEGER NOT NULL);
)sql",
        // A listing sold at its market takes its undelivered hits along.
        R"sql(
CREATE INDEX watch_hits_listing ON watch_hits(listing_id);
)sql",
    };
    db.Migrate("watch", steps);
}

} // namespace pelorind::watch

namespace pelorind::watch {

// With shared storage, hits come from the database, at most rowsPerScan, only those matched within
// maxAgeSeconds and among the member's newest perMember. Otherwise they come from memory.
std::vector<PendingHit> WatchService::TakeHits(Database& db, const std::string& memberId) {
    const auto max = static_cast<std::size_t>(limits_.rowsPerScan);
    if (Shared()) {
        return TakeStoredHits(db, memberId, max, context_.Now() - limits_.pending.maxAgeSeconds,
                              limits_.pending.perMember);
    }
    return pending_.Take(memberId, max);
}

void WatchService::PutBackHits(Database& db, const std::string& memberId,
                               std::vector<PendingHit> hits) {
    if (Shared()) {
        // Hits go back to the same place they were taken from, chosen again by Shared().
        PutBackStoredHits(db, memberId, hits);
        return;
    }
    pending_.PutBack(memberId, std::move(hits));
}

} // namespace pelorind::watch
