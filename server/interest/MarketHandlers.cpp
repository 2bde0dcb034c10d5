/*
 * Keeps two per-member lists of market ids, assigned and excluded, through one set of helpers
 * parameterized by MarketList, whose table name Sql puts into each statement. IM00, IM02 and IM06
 * act on the assigned list of the member named in field 0. DM08 picks list, add or delete on the
 * excluded list from its operation field, with the member in field 1. SendList, AddTo and
 * DeleteFrom write the reply themselves, and both changing helpers call MarketsChanged once their
 * transaction ends.
 */
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/core/ServerContext.h"
#include "server/interest/IdList.h"
#include "server/interest/InterestHandlers.h"
#include "server/store/Database.h"

#include <charconv>

namespace pelorind::interest {
namespace {

using pelorin::net::FIELD_SEP;
using pelorin::net::RECORD_SEP;

// AddTo answers "3" once a list holds this many markets.
constexpr int kMaxMarketsPerList = 1000;

// The two lists differ only in their table.
struct MarketList {
    const char* table;
};
constexpr MarketList kAssigned{"assigned_markets"};
constexpr MarketList kExcluded{"excluded_markets"};

// Only the first '$' is replaced, so every template must hold one; without it, find returns npos
// and replace throws std::out_of_range. For example, Sql(kExcluded, "SELECT 1 FROM $ ...") gives
// "SELECT 1 FROM excluded_markets ...". The table always comes from the two constants, never from
// a request.
std::string Sql(const MarketList& list, const char* format) {
    std::string sql(format);
    sql.replace(sql.find('$'), 1, list.table);
    return sql;
}

// Records market id, market name, by name.
void SendList(const MarketList& list, Database& db, const std::string& memberId,
              const Request& request, ReplyWriter& reply) {
    // The join drops list entries whose market row is gone, and markets with equal names are
    // ordered by id.
    auto& rows = db.Cached(Sql(list, "SELECT a.market_id, m.name FROM $ a JOIN markets m "
                                     "USING(market_id) WHERE a.member_id = ? "
                                     "ORDER BY m.name, a.market_id"));
    rows.Bind(1, memberId);
    std::string body;
    while (rows.Step()) {
        if (!body.empty()) {
            body += RECORD_SEP;
        }
        body.append(std::to_string(rows.Int(0))).append(1, FIELD_SEP).append(rows.Text(1));
    }
    reply.Send(request.code, body);
}

// "0" added, "1" already there, "2" no such market, "3" the list is full.
void AddTo(const MarketList& list, member::MemberService& members, Database& db,
           const std::string& memberId, std::string_view marketText, const Request& request,
           ReplyWriter& reply) {
    std::int64_t marketId = 0;
    auto [end, ec] =
        std::from_chars(marketText.data(), marketText.data() + marketText.size(), marketId);
    // A market id that is not a whole decimal number is answered like an unknown market.
    if (ec != std::errc() || end != marketText.data() + marketText.size()) {
        reply.Send(request.code, "2");
        return;
    }
    std::string answer;
    // The check order fixes the answer. An unknown id gives "2" before the list is looked at, and
    // a list of 1000 that already holds the id gives "1", not "3".
    db.Transaction([&] {
        auto& known = db.Cached("SELECT 1 FROM markets WHERE market_id = ?");
        known.Bind(1, marketId);
        const bool exists = known.Step();
        known.Reset();
        if (!exists) {
            answer = "2";
            return;
        }
        auto& there = db.Cached(Sql(list, "SELECT 1 FROM $ WHERE member_id = ? AND market_id = ?"));
        there.BindAll(memberId, marketId);
        const bool already = there.Step();
        there.Reset();
        if (already) {
            answer = "1";
            return;
        }
        auto& count = db.Cached(Sql(list, "SELECT COUNT(*) FROM $ WHERE member_id = ?"));
        count.Bind(1, memberId);
        count.Step();
        const bool full = count.Int(0) >= kMaxMarketsPerList;
        count.Reset();
        if (full) {
            answer = "3";
            return;
        }
        db.Cached(Sql(list, "INSERT INTO $(member_id, market_id) VALUES(?, ?)"))
            .BindAll(memberId, marketId)
            .Run();
        answer = "0";
    });
    // Runs after the transaction whatever the answer, so it is also called when nothing was added.
    members.MarketsChanged(db, memberId);
    reply.Send(request.code, answer);
}

void DeleteFrom(const MarketList& list, member::MemberService& members, Database& db,
                const std::string& memberId, std::string_view selectionText, const Request& request,
                ReplyWriter& reply) {
    const auto selection = ParseIdSelection(selectionText);
    if (!selection) {
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    db.Transaction([&] {
        if (selection->all) {
            db.Cached(Sql(list, "DELETE FROM $ WHERE member_id = ?")).Bind(1, memberId).Run();
            return;
        }
        auto& erase = db.Cached(Sql(list, "DELETE FROM $ WHERE member_id = ? AND market_id = ?"));
        // One cached statement is reset and rebound for each id; ids not in the list delete
        // nothing.
        for (auto id : selection->ids) {
            erase.Reset();
            erase.BindAll(memberId, id).Run();
        }
    });
    members.MarketsChanged(db, memberId);
    reply.Send(request.code, "0");
}

using ListChange = void (*)(const MarketList&, member::MemberService&, Database&,
                            const std::string& memberId, std::string_view argument, const Request&,
                            ReplyWriter&);

// MemberID, argument: the assigned list changed by AddTo or DeleteFrom.
void ChangeAssigned(ListChange change, member::MemberService& members, const Request& request,
                    ReplyWriter& reply, ServerContext& context) {
    // Field 0 names the member, and field 1 carries the argument handed to change.
    if (!member::HasFields(request, 2, reply)) {
        return;
    }
    auto db = context.Db();
    const auto memberId = members.ActingMember(*db, member::MemberKey::Id, request, 0, reply);
    if (!memberId) {
        return;
    }
    change(kAssigned, members, *db, *memberId, request.fields[1], request, reply);
}

} // namespace

// IM00 MemberID -> records.
void ListMarkets(member::MemberService& members, const Request& request, ReplyWriter& reply,
                 ServerContext& context) {
    auto db = context.Db();
    const auto memberId = members.ActingMember(*db, member::MemberKey::Id, request, 0, reply);
    if (!memberId) {
        return;
    }
    SendList(kAssigned, *db, *memberId, request, reply);
}

// IM02 MemberID, market id.
void AddMarket(member::MemberService& members, const Request& request, ReplyWriter& reply,
               ServerContext& context) {
    ChangeAssigned(AddTo, members, request, reply, context);
}

// IM06 MemberID, "0" or market ids separated by blanks.
void DeleteMarkets(member::MemberService& members, const Request& request, ReplyWriter& reply,
                   ServerContext& context) {
    ChangeAssigned(DeleteFrom, members, request, reply, context);
}

// DM08 operation, MemberID, argument: 0 list, 2 add, 6 delete.
void ExcludedMarkets(member::MemberService& members, const Request& request, ReplyWriter& reply,
                     ServerContext& context) {
    if (!member::HasFields(request, 3, reply)) {
        return;
    }
    const std::string& operation = request.fields[0];
    // The operation is checked before the member is looked up. A listing request still needs the
    // unused third field.
    if (operation != "0" && operation != "2" && operation != "6") {
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    auto db = context.Db();
    const auto memberId = members.ActingMember(*db, member::MemberKey::Id, request, 1, reply);
    if (!memberId) {
        return;
    }
    if (operation == "0") {
        SendList(kExcluded, *db, *memberId, request, reply);
    } else if (operation == "2") {
        AddTo(kExcluded, members, *db, *memberId, request.fields[2], request, reply);
    } else {
        DeleteFrom(kExcluded, members, *db, *memberId, request.fields[2], request, reply);
    }
}

} // namespace pelorind::interest
