/*
 * Request handlers for a member's watch entries: FL00 lists them, FL02 adds one, FD06 deletes one,
 * FA02 sets how often one alerts, and FD00 hands out the hits found since the last scan. Requests
 * keyed by e-mail resolve the member through ActingMember and return at once when it gives none.
 * Requests keyed by WatchID go through the watch's owner in AuthorizeWatch. Rows are written
 * inside Database transactions. The in-memory WatchService hears of an added or removed watch only
 * after that work is done.
 */
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/core/ServerContext.h"
#include "server/store/Database.h"
#include "server/watch/WatchHandlers.h"

#include <charconv>

namespace pelorind::watch {

using pelorin::net::FIELD_SEP;
using pelorin::net::RECORD_SEP;

// Accepts only a whole decimal text that fits in int32 and is above zero. "42" gives 42; "",
// "42x", "0", "-3" or a value past the int32 range give nullopt.
std::optional<std::int32_t> ParseWatchId(std::string_view text) {
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// The member that owns a watch, when it may act from the request's address.
std::optional<std::string> AuthorizeWatch(WatchService& service, Database& db, std::int32_t watchId,
                                          const Request& request) {
    // An unknown WatchID has no row and gives nullopt, which callers turn into a no-session error.
    // The owner is copied out and the cached statement is Reset before AuthorizeById runs, so the
    // statement is ready for its next use.
    auto& owner = db.Cached("SELECT member_id FROM watches WHERE watch_id = ?");
    owner.Bind(1, std::int64_t{watchId});
    if (!owner.Step()) {
        return std::nullopt;
    }
    const std::string memberId = owner.Text(0);
    owner.Reset();
    return service.Members().AuthorizeById(db, memberId, request);
}

namespace {

// Turns a stored category id text into its name for the FL00 record. Text that is not a whole
// integer, such as an empty field, or an id with no row gives an empty name rather than an error.
std::string CategoryName(Database& db, std::string_view id) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (ec != std::errc() || end != id.data() + id.size()) {
        return {};
    }
    auto& find = db.Cached("SELECT name FROM categories WHERE category_id = ?");
    find.Bind(1, value);
    std::string name = find.Step() ? find.Text(0) : std::string();
    find.Reset();
    return name;
}

// A search with categories that are not in the tree would never match.
bool CategoriesExist(Database& db, const WatchConditions& c) {
    const std::int64_t first = c.category1Id.empty() ? 0 : std::stoll(c.category1Id);
    const std::int64_t second = c.category2Id.empty() ? 0 : std::stoll(c.category2Id);
    auto& parent = db.Cached("SELECT parent_id FROM categories WHERE category_id = ?");
    // parentOf gives nullopt for an id not in the table, so comparing it with 0 or with first is
    // false for an unknown id.
    auto parentOf = [&](std::int64_t id) -> std::optional<std::int64_t> {
        parent.Reset();
        parent.Bind(1, id);
        std::optional<std::int64_t> found;
        if (parent.Step()) {
            found = parent.Int(0);
        }
        parent.Reset();
        return found;
    };
    // Without a first category, a second one is refused.
    if (first == 0) {
        return second == 0;
    }
    // The first category must be top-level (parent 0), and the second, when given, must be its
    // child. With 5 at the top and 12 under 5, ("5","12") and ("5","") pass, while ("12","") or
    // ("5","7"), with 7 elsewhere, fail.
    return parentOf(first) == 0 && (second == 0 || parentOf(second) == first);
}

} // namespace

// FL00 e-mail -> records of 18 fields, in the member's order.
void ListEntries(WatchService& service, const Request& request, ReplyWriter& reply,
                 ServerContext& context) {
    auto db = context.Db();
    const auto memberId =
        service.Members().ActingMember(*db, member::MemberKey::Email, request, 0, reply);
    if (!memberId) {
        return;
    }
    // All rows are gathered before any CategoryName call, so the list statement is stepped to its
    // end before the other cached statement runs.
    struct Entry {
        std::string fields[16];
    };
    std::vector<Entry> entries;
    auto& list = db->Cached(
        "SELECT watch_id, category1_id, category2_id, price_from, price_to, price_stated, "
        "keyword, dealing_kind, seller_kind, item_kind, safe_dealing_kind, login_kind, "
        "market_rank, the_cheat, group_id, assigned_only FROM watches WHERE member_id = ? "
        "ORDER BY sort_key, watch_id");
    list.Bind(1, *memberId);
    while (list.Step()) {
        Entry entry;
        for (int i = 0; i < 16; ++i) {
            entry.fields[i] = list.Text(i);
        }
        entries.push_back(std::move(entry));
    }
    std::string body;
    for (const auto& e : entries) {
        // The 16 stored columns plus both category names, each right after its id, make the 18
        // fields: WatchID, category1 id and name, category2 id and name, then the rest in SELECT
        // order.
        const std::string record[] = {e.fields[0],
                                      e.fields[1],
                                      CategoryName(*db, e.fields[1]),
                                      e.fields[2],
                                      CategoryName(*db, e.fields[2]),
                                      e.fields[3],
                                      e.fields[4],
                                      e.fields[5],
                                      e.fields[6],
                                      e.fields[7],
                                      e.fields[8],
                                      e.fields[9],
                                      e.fields[10],
                                      e.fields[11],
                                      e.fields[12],
                                      e.fields[13],
                                      e.fields[14],
                                      e.fields[15]};
        if (!body.empty()) {
            body += RECORD_SEP;
        }
        for (std::size_t i = 0; i < std::size(record); ++i) {
            if (i > 0) {
                body += FIELD_SEP;
            }
            body += record[i];
        }
    }
    reply.Send(request.code, body);
}

// FL02 the 22-field search record, e-mail in the member field -> new WatchID.
void AddEntry(WatchService& service, const Request& request, ReplyWriter& reply,
              ServerContext& context) {
    // No conditions from ParseSearchRecord means a malformed record, which gets a bad-request
    // error before any lookup.
    auto parsed = ParseSearchRecord(request.fields);
    if (!parsed.conditions) {
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    const WatchConditions& c = *parsed.conditions;
    auto db = context.Db();
    const auto memberId =
        service.Members().ActingMember(*db, member::MemberKey::Email, c.memberKey, request, reply);
    if (!memberId) {
        return;
    }
    // Checked before the transaction, so a search that could never match is refused without
    // storing anything.
    if (!CategoriesExist(*db, c)) {
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    std::int32_t watchId = 0;
    bool full = false;
    // The count and the insert share one transaction. With a limit of 50 and 50 stored, full is
    // set and nothing is inserted.
    db->Transaction([&] {
        auto& count = db->Cached("SELECT COUNT(*) FROM watches WHERE member_id = ?");
        count.Bind(1, *memberId);
        count.Step();
        full = count.Int(0) >= service.GetLimits().watchesPerMember;
        count.Reset();
        if (full) {
            return;
        }
        // group_id 0 puts the entry in the others group. A sort_key one past the member's largest
        // (1 for a first entry) puts it last in FL00's order. ?1, the member id, is used in both
        // places.
        db->Cached(
              "INSERT INTO watches(member_id, group_id, sort_key, assigned_only, category1_id, "
              "category2_id, price_from, price_to, price_stated, keyword, dealing_kind, "
              "seller_kind, item_kind, safe_dealing_kind, login_kind, market_rank, search_term, "
              "the_cheat, created_at) VALUES(?1, 0, (SELECT IFNULL(MAX(sort_key), 0) + 1 FROM "
              "watches WHERE member_id = ?1), ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
              "?13, ?14, ?15, ?16, ?17)")
            .BindAll(*memberId, c.assignedOnly, c.category1Id, c.category2Id, c.priceFrom,
                     c.priceTo, c.priceStated, c.keyword, c.dealingKind, c.sellerKind, c.itemKind,
                     c.safeDealingKind, c.loginKind, c.marketRank, c.searchTerm, c.theCheat,
                     context.Now())
            .Run();
        watchId = static_cast<std::int32_t>(db->LastInsertId());
    });
    if (full) {
        reply.SendError(request.code, pelorin::K("장터감시는 더 등록할 수 없습니다."));
        return;
    }
    // Reached only when the row was inserted, so the service never learns of a watch refused as
    // full.
    service.AddWatch(watchId, *memberId, c);
    reply.Send(request.code, std::to_string(watchId));
}

// FD06 WatchID -> "0". Its unread hits go with it.
void DeleteEntry(WatchService& service, const Request& request, ReplyWriter& reply,
                 ServerContext& context) {
    // A missing or malformed WatchID, an unknown watch and a member the request may not act for
    // all end in the same no-session error.
    const auto watchId = request.fields.empty() ? std::nullopt : ParseWatchId(request.fields[0]);
    auto db = context.Db();
    const auto memberId = watchId ? AuthorizeWatch(service, *db, *watchId, request) : std::nullopt;
    if (!memberId) {
        reply.SendError(request.code, member::NoSessionText());
        return;
    }
    db->Transaction(
        [&] { db->Cached("DELETE FROM watches WHERE watch_id = ?").Bind(1, *watchId).Run(); });
    service.RemoveWatch(*watchId, *memberId);
    reply.Send(request.code, "0");
}

// FA02 watch id, every listing, price-drop percent -> "0": how often the
// watch alerts on one item. Clients that never send it keep their
// watches on the default (once per item, no price drops).
void SetAlerts(WatchService& service, const Request& request, ReplyWriter& reply,
               ServerContext& context) {
    // A request ParseAlertRequest rejects gets this handler's own error text, before any database
    // work.
    const auto parsed = ParseAlertRequest(request.fields);
    if (!parsed) {
        reply.SendError(request.code, pelorin::K("잘못된 요청입니다."));
        return;
    }
    auto db = context.Db();
    if (!AuthorizeWatch(service, *db, parsed->watchId, request)) {
        reply.SendError(request.code, member::NoSessionText());
        return;
    }
    // The "watch-alerts" announcement carries the WatchID as decimal text. The registered listener
    // turns it back into a number and reloads that watch's alert settings.
    service.Alerts().Store(*db, parsed->watchId, parsed->settings);
    db->Transaction(
        [&] { context.Announce(*db, "watch-alerts", std::to_string(parsed->watchId)); });
    reply.Send(request.code, "0");
}

// FD00 e-mail -> the hits recorded since the member's previous FD00, oldest
// first, each tagged with its WatchID; empty when there is nothing new.
void Scan(WatchService& service, const Request& request, ReplyWriter& reply,
          ServerContext& context) {
    auto db = context.Db();
    const auto memberId =
        service.Members().ActingMember(*db, member::MemberKey::Email, request, 0, reply);
    if (!memberId) {
        return;
    }
    auto hits = service.TakeHits(*db, *memberId);
    std::string body;
    for (const auto& hit : hits) {
        if (!body.empty()) {
            body += RECORD_SEP;
        }
        // Each record is the decimal WatchID, FIELD_SEP, then the hit's row text, and records are
        // joined by RECORD_SEP.
        body.append(std::to_string(hit.watchId)).append(1, FIELD_SEP).append(*hit.row);
    }
    // A reply that could not be written gives its hits back for the next
    // scan, so a dropped connection loses nothing.
    if (!reply.Send(request.code, body)) {
        service.PutBackHits(*db, *memberId, std::move(hits));
    }
}

} // namespace pelorind::watch
