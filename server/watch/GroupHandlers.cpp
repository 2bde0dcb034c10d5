/*
 * Handlers for a member's watch groups: FF00 lists them, and FF04 adds, renames, moves or deletes
 * one, or moves a watch entry into a group. Groups keep a dense sort_order of 1..n per member.
 * Each add, move or delete reads the groups in order, edits that list and rewrites every order
 * with Renumber inside one transaction. Group 0 is the others group: it cannot be changed, but
 * entries can be moved into it. Replies are the new GroupID, "0" on success, "-1" for a refused
 * group change, or an error text.
 */
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/core/ServerContext.h"
#include "server/member/AccountRules.h"
#include "server/store/Database.h"
#include "server/watch/WatchHandlers.h"

#include <algorithm>
#include <charconv>

namespace pelorind::watch {
namespace {

using pelorin::net::FIELD_SEP;
using pelorin::net::RECORD_SEP;

// Values of request field 0 in FF04.
enum GroupOperation { kAdd = 0, kRename = 1, kMove = 2, kDelete = 3, kMoveEntry = 12 };

// Unlike ParseWatchId, this accepts 0, which names the others group. "0" gives 0, while "-1" or
// "3x" give nullopt.
std::optional<std::int64_t> ParseId(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::int64_t> GroupsInOrder(Database& db, const std::string& memberId) {
    std::vector<std::int64_t> ids;
    auto& list = db.Cached(
        "SELECT group_id FROM watch_groups WHERE member_id = ? ORDER BY sort_order, group_id");
    list.Bind(1, memberId);
    while (list.Step()) {
        ids.push_back(list.Int(0));
    }
    return ids;
}

// Writes orders 1..n in the vector's order. The Reset before each bind readies the cached
// statement for the next row.
void Renumber(Database& db, const std::vector<std::int64_t>& ids) {
    auto& update = db.Cached("UPDATE watch_groups SET sort_order = ? WHERE group_id = ?");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        update.Reset();
        update.BindAll(static_cast<std::int64_t>(i + 1), ids[i]).Run();
    }
}

bool OwnsGroup(Database& db, const std::string& memberId, std::int64_t groupId) {
    auto& find = db.Cached("SELECT 1 FROM watch_groups WHERE group_id = ? AND member_id = ?");
    find.BindAll(groupId, memberId);
    const bool owned = find.Step();
    find.Reset();
    return owned;
}

// The tree's own nodes are named so; a group may neither be called so nor
// begin so, and names are unique per member.
std::optional<std::string> GroupNameProblem(Database& db, const std::string& memberId,
                                            std::int64_t groupId, std::string_view name) {
    // name.size() counts bytes, so at most 25 two-byte characters fit.
    if (name.empty() || name.size() > 50 || member::HasControlBytes(name)) {
        return pelorin::K("사용할 수 없는 그룹 이름입니다.");
    }
    for (const char* reserved : {"전체 보기", "기타", "새 그룹"}) {
        if (name.starts_with(pelorin::K(reserved))) {
            return pelorin::K("사용할 수 없는 그룹 이름입니다.");
        }
    }
    // Excluding groupId lets a rename keep its current name. AddGroup passes 0 here.
    auto& same =
        db.Cached("SELECT 1 FROM watch_groups WHERE member_id = ? AND name = ? AND group_id <> ?");
    same.BindAll(memberId, name, groupId);
    const bool taken = same.Step();
    same.Reset();
    if (taken) {
        return pelorin::K("같은 이름의 그룹이 존재합니다.");
    }
    return std::nullopt;
}

void AddGroup(WatchService& service, Database& db, const std::string& memberId,
              const std::string& name, const Request& request, ReplyWriter& reply) {
    std::int64_t groupId = 0;
    std::string problem;
    db.Transaction([&] {
        // The name and count checks run in the same transaction as the insert.
        if (auto why = GroupNameProblem(db, memberId, 0, name)) {
            problem = *why;
            return;
        }
        auto ids = GroupsInOrder(db, memberId);
        if (static_cast<int>(ids.size()) >= service.GetLimits().groupsPerMember) {
            problem = pelorin::K("그룹은 더 만들 수 없습니다.");
            return;
        }
        // The client shows a new group first, so it takes order 1.
        db.Cached("INSERT INTO watch_groups(member_id, name, sort_order) VALUES(?, ?, 0)")
            .BindAll(memberId, name)
            .Run();
        groupId = db.LastInsertId();
        // Putting the new id in front and renumbering gives it order 1 and shifts the rest down:
        // A=1, B=2 become New=1, A=2, B=3.
        ids.insert(ids.begin(), groupId);
        Renumber(db, ids);
    });
    if (!problem.empty()) {
        reply.SendError(request.code, problem);
        return;
    }
    reply.Send(request.code, std::to_string(groupId));
}

// Puts the group just before the group that holds targetOrder (after the
// last when none does, as for the others group, whose order is beyond).
void MoveGroup(Database& db, const std::string& memberId, std::int64_t groupId,
               std::int64_t targetOrder) {
    // The moved group is left out, so targetOrder is compared with the other groups' orders as
    // they stood before the move.
    std::vector<std::pair<std::int64_t, std::int64_t>> others; // (order, id)
    auto& list = db.Cached("SELECT sort_order, group_id FROM watch_groups WHERE member_id = ? "
                           "ORDER BY sort_order, group_id");
    list.Bind(1, memberId);
    while (list.Step()) {
        if (list.Int(1) != groupId) {
            others.emplace_back(list.Int(0), list.Int(1));
        }
    }
    // Example: A=1, B=2, C=3. Moving C to 2 finds B first with order ≥ 2, giving A, C, B,
    // renumbered 1, 2, 3. Moving A to 9 finds none and appends it: B, C, A.
    auto at = std::find_if(others.begin(), others.end(),
                           [&](const auto& entry) { return entry.first >= targetOrder; });
    std::vector<std::int64_t> ids;
    for (auto it = others.begin(); it != others.end(); ++it) {
        if (it == at) {
            ids.push_back(groupId);
        }
        ids.push_back(it->second);
    }
    if (at == others.end()) {
        ids.push_back(groupId);
    }
    Renumber(db, ids);
}

void DeleteGroup(WatchService& service, Database& db, const std::string& memberId,
                 std::int64_t groupId) {
    // The watch ids are collected before the delete, so the in-memory service can be told of each
    // one after the transaction.
    std::vector<std::int32_t> watches;
    db.Transaction([&] {
        auto& list = db.Cached("SELECT watch_id FROM watches WHERE group_id = ? AND member_id = ?");
        list.BindAll(groupId, memberId);
        while (list.Step()) {
            watches.push_back(static_cast<std::int32_t>(list.Int(0)));
        }
        db.Cached("DELETE FROM watches WHERE group_id = ? AND member_id = ?")
            .BindAll(groupId, memberId)
            .Run();
        // The remaining groups are renumbered, so orders stay 1..n with no gap.
        db.Cached("DELETE FROM watch_groups WHERE group_id = ?").Bind(1, groupId).Run();
        Renumber(db, GroupsInOrder(db, memberId));
    });
    for (auto id : watches) {
        service.RemoveWatch(id, memberId);
    }
}

// FF04 12: WatchID, target GroupID ("0" the others group). The entry goes
// first into the group, as the client shows it.
void MoveEntry(WatchService& service, Database& db, const Request& request, ReplyWriter& reply) {
    // ChangeGroups has ensured at least five fields, so fields 1 and 2 exist here.
    const auto watchId = ParseId(request.fields[1]);
    const auto groupId = ParseId(request.fields[2]);
    std::optional<std::string> memberId;
    if (watchId && groupId) {
        // Authorization goes through the watch's owner. An unparsable id, an unknown watch or a
        // member the request may not act for all give the no-session error.
        auto& owner = db.Cached("SELECT member_id FROM watches WHERE watch_id = ?");
        owner.Bind(1, *watchId);
        if (owner.Step()) {
            const std::string id = owner.Text(0);
            owner.Reset();
            memberId = service.Members().AuthorizeById(db, id, request);
        }
    }
    if (!memberId) {
        reply.SendError(request.code, member::NoSessionText());
        return;
    }
    // Moving into group 0 needs no ownership check. A group the member does not own gets "-1".
    if (*groupId != 0 && !OwnsGroup(db, *memberId, *groupId)) {
        reply.Send(request.code, "-1");
        return;
    }
    db.Transaction([&] {
        // A sort_key one below the member's smallest puts the entry before all of the member's
        // entries, and so first in its new group.
        db.Cached("UPDATE watches SET group_id = ?, sort_key = "
                  "(SELECT IFNULL(MIN(sort_key), 0) - 1 FROM watches WHERE member_id = ?) "
                  "WHERE watch_id = ?")
            .BindAll(*groupId, *memberId, *watchId)
            .Run();
    });
    reply.Send(request.code, "0");
}

} // namespace

// FF00 MemberID -> records GroupID, Order, name, in order.
void ListGroups(WatchService& service, const Request& request, ReplyWriter& reply,
                ServerContext& context) {
    auto db = context.Db();
    const auto memberId =
        service.Members().ActingMember(*db, member::MemberKey::Id, request, 0, reply);
    if (!memberId) {
        return;
    }
    std::string body;
    auto& list = db->Cached("SELECT group_id, sort_order, name FROM watch_groups "
                            "WHERE member_id = ? ORDER BY sort_order, group_id");
    list.Bind(1, *memberId);
    while (list.Step()) {
        if (!body.empty()) {
            body += RECORD_SEP;
        }
        // Each record is GroupID, sort order and name joined by FIELD_SEP. An empty body means the
        // member has no groups.
        body.append(std::to_string(list.Int(0))).append(1, FIELD_SEP);
        body.append(std::to_string(list.Int(1))).append(1, FIELD_SEP);
        body.append(list.Text(2));
    }
    reply.Send(request.code, body);
}

// FF04 operation, key, group, name, order.
void ChangeGroups(WatchService& service, const Request& request, ReplyWriter& reply,
                  ServerContext& context) {
    // Fewer than five fields, or an operation that is not a non-negative integer, is a bad
    // request.
    const auto operation = request.fields.size() >= 5 ? ParseId(request.fields[0]) : std::nullopt;
    if (!operation) {
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    auto db = context.Db();
    // Moving an entry is authorized through the watch's owner, so it is dispatched before the
    // member lookup from field 1.
    if (*operation == kMoveEntry) {
        MoveEntry(service, *db, request, reply);
        return;
    }
    const auto memberId =
        service.Members().ActingMember(*db, member::MemberKey::Id, request, 1, reply);
    if (!memberId) {
        return;
    }
    if (*operation == kAdd) {
        AddGroup(service, *db, *memberId, request.fields[3], request, reply);
        return;
    }
    const auto groupId = ParseId(request.fields[2]);
    if (!groupId || *groupId == 0 || !OwnsGroup(*db, *memberId, *groupId)) {
        // The others group "0" cannot be renamed, moved or deleted.
        reply.Send(request.code, "-1");
        return;
    }
    switch (*operation) {
    case kRename: {
        const std::string& name = request.fields[3];
        // A rename problem is answered with "-1", not the problem text that AddGroup sends.
        if (auto problem = GroupNameProblem(*db, *memberId, *groupId, name)) {
            reply.Send(request.code, "-1");
            return;
        }
        db->Cached("UPDATE watch_groups SET name = ? WHERE group_id = ?")
            .BindAll(name, *groupId)
            .Run();
        break;
    }
    case kMove: {
        const auto target = ParseId(request.fields[4]);
        if (!target) {
            reply.Send(request.code, "-1");
            return;
        }
        // MoveGroup reads and rewrites every order, so it runs in one transaction.
        db->Transaction([&] { MoveGroup(*db, *memberId, *groupId, *target); });
        break;
    }
    case kDelete:
        DeleteGroup(service, *db, *memberId, *groupId);
        break;
    default:
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    reply.Send(request.code, "0");
}

} // namespace pelorind::watch
