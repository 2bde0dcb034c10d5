/*
 * Tracks member sessions, one row per member and address in member_sessions with a last_used time,
 * and puts a shared SessionMemory in front to answer repeat checks. Touch and TouchByEmail ask the
 * memory first; on a hit, WriteBehind queues deferred last_used updates. On a miss they read the
 * row, let Slide expire or refresh it, and remember the result. CloseMember clears a member and
 * announces it, so the constructor's handler on other nodes forgets it too. Failed logins are
 * counted per address in login_failures within a time window.
 */
#include "server/member/DatabaseSessions.h"

#include "server/core/ServerContext.h"
#include "server/store/Database.h"

namespace pelorind::member {
namespace {

constexpr const char* kSessionsClosed = "sessions-closed";

} // namespace

DatabaseSessions::DatabaseSessions(ServerContext& context, SessionTable::Options options)
    : context_(context), options_(options), memory_(std::make_shared<SessionMemory>()) {
    // An account deleted on another node: its sessions are gone there.
    context_.OnAnnouncement(kSessionsClosed, [memory = memory_](const std::string& memberId) {
        memory->Forget(memberId);
    });
}

void DatabaseSessions::Open(std::string_view memberId, std::string_view address) {
    const std::int64_t now = context_.Now();
    const auto epoch = context_.NodeLinkEpoch();
    // The generation is read before any database access and handed to Remember with the row's
    // times.
    const auto generation = memory_->Generation();
    auto db = context_.Db();
    // Reopening from the same address refreshes last_used instead of adding a row.
    db->Cached("INSERT INTO member_sessions(member_id, address, last_used) VALUES(?, ?, ?) "
               "ON CONFLICT(member_id, address) DO UPDATE SET last_used = excluded.last_used")
        .BindAll(memberId, address, now)
        .Run();
    memory_->Remember(std::string(memberId), {}, address, now, now, epoch, generation);
}

bool DatabaseSessions::Touch(std::string_view memberId, std::string_view address) {
    const std::int64_t now = context_.Now();
    const auto epoch = context_.NodeLinkEpoch();
    if (memory_->Recall(memberId, address, now, epoch)) {
        WriteBehind();
        return true;
    }
    const auto generation = memory_->Generation();
    auto db = context_.Db();
    auto& find =
        db->Cached("SELECT last_used FROM member_sessions WHERE member_id = ? AND address = ?");
    find.BindAll(memberId, address);
    // No row for this member and address means no session.
    if (!find.Step()) {
        return false;
    }
    const std::int64_t lastUsed = find.Int(0);
    find.Reset();
    const auto slid = Slide(*db, memberId, address, lastUsed, now);
    if (slid) {
        memory_->Remember(std::string(memberId), {}, address, *slid, now, epoch, generation);
    }
    return slid.has_value();
}

std::optional<std::string> DatabaseSessions::TouchByEmail(std::string_view email,
                                                          std::string_view address) {
    const std::int64_t now = context_.Now();
    const auto epoch = context_.NodeLinkEpoch();
    if (auto memberId = memory_->RecallByEmail(email, address, now, epoch)) {
        WriteBehind();
        return memberId;
    }
    const auto generation = memory_->Generation();
    auto db = context_.Db();
    auto& find = db->Cached("SELECT m.member_id, s.last_used FROM members m JOIN member_sessions s "
                            "ON s.member_id = m.member_id AND s.address = ? WHERE m.email = ?");
    find.BindAll(address, email);
    if (!find.Step()) {
        return std::nullopt;
    }
    std::string memberId = find.Text(0);
    const std::int64_t lastUsed = find.Int(1);
    find.Reset();
    const auto slid = Slide(*db, memberId, address, lastUsed, now);
    if (!slid) {
        return std::nullopt;
    }
    memory_->Remember(memberId, email, address, *slid, now, epoch, generation);
    return memberId;
}

std::optional<std::int64_t> DatabaseSessions::Slide(Database& db, std::string_view memberId,
                                                    std::string_view address, std::int64_t lastUsed,
                                                    std::int64_t now) {
    // A session is kept while the gap is at most IdleSeconds. The delete also requires last_used
    // to still be stale, so a row another request refreshed meanwhile survives. For example, with
    // an 1800 s limit a gap of 1801 s deletes the row and returns nullopt.
    if (now - lastUsed > IdleSeconds()) {
        db.Cached("DELETE FROM member_sessions WHERE member_id = ? AND address = ? AND "
                  "last_used < ?")
            .BindAll(memberId, address, now - IdleSeconds())
            .Run();
        return std::nullopt;
    }
    // Use within kTouchEverySeconds writes nothing and returns the stored time. Older use moves
    // last_used to now, and the WHERE clause keeps a newer value written elsewhere.
    if (now - lastUsed < SessionMemory::kTouchEverySeconds) {
        return lastUsed;
    }
    db.Cached("UPDATE member_sessions SET last_used = ? WHERE member_id = ? AND address = ? "
              "AND last_used < ?")
        .BindAll(now, memberId, address, now)
        .Run();
    return now;
}

void DatabaseSessions::WriteBehind() {
    auto due = memory_->TakeDue();
    if (due.empty()) {
        return;
    }
    // Off the request's way, with the other writes no reply waits for. A
    // session the database no longer has live (account deleted, idle too
    // long) is forgotten, so the next request asks the database again.
    context_.Defer([memory = memory_, due = std::move(due), idle = IdleSeconds(),
                    &context = context_](Database& db) {
        const std::int64_t now = context.Now();
        try {
            for (const auto& session : due) {
                // Moves last_used up to now but never back, and only while the row is still within
                // the idle limit. A row that fails that test updates nothing.
                db.Cached("UPDATE member_sessions SET last_used = CASE WHEN last_used < ?1 THEN "
                          "?1 ELSE last_used END WHERE member_id = ?2 AND address = ?3 AND "
                          "last_used >= ?4")
                    .BindAll(now, session.first, session.second, now - idle)
                    .Run();
                if (db.Changes() > 0) {
                    memory->Written(session, now);
                } else {
                    memory->ForgetSession(session.first, session.second);
                }
            }
        } catch (...) {
            // Handed over again by the next request that finds them due.
            for (const auto& session : due) {
                memory->NotWritten(session);
            }
            throw;
        }
    });
}

void DatabaseSessions::CloseMember(std::string_view memberId) {
    // The memory is cleared before the rows, and the announcement goes through the same database
    // handle.
    memory_->Forget(memberId);
    auto db = context_.Db();
    db->Cached("DELETE FROM member_sessions WHERE member_id = ?").Bind(1, memberId).Run();
    context_.Announce(*db, kSessionsClosed, std::string(memberId));
}

std::vector<std::string> DatabaseSessions::MembersAt(std::string_view address) {
    std::vector<std::string> members;
    auto db = context_.Db();
    auto& find = db->Cached("SELECT member_id FROM member_sessions WHERE address = ? AND "
                            "last_used >= ? ORDER BY member_id");
    // Rows exactly IdleSeconds old still count, matching Slide's strict greater-than test.
    find.BindAll(address, context_.Now() - IdleSeconds());
    while (find.Step()) {
        members.push_back(find.Text(0));
    }
    find.Reset();
    return members;
}

bool DatabaseSessions::LoginBlocked(std::string_view address) {
    auto db = context_.Db();
    auto& find = db->Cached("SELECT failures FROM login_failures WHERE address = ? AND "
                            "first_at >= ?");
    // An address is blocked only while the window that started at first_at is still open and the
    // count has reached maxFailures.
    find.BindAll(address, context_.Now() - options_.failureWindow.count());
    const bool blocked = find.Step() && find.Int(0) >= options_.maxFailures;
    find.Reset();
    return blocked;
}

void DatabaseSessions::RecordFailure(std::string_view address) {
    // A count whose window has passed starts again at one.
    const std::int64_t now = context_.Now();
    auto db = context_.Db();
    // For example, with a 600 s window, a failure at 1000 sets first_at to 1000 and the count to
    // 1, and one at 1300 makes the count 2. One at 1700 finds first_at below 1100 and restarts at
    // count 1 from 1700.
    db->Cached("INSERT INTO login_failures(address, first_at, failures) VALUES(?1, ?2, 1) "
               "ON CONFLICT(address) DO UPDATE SET "
               "failures = CASE WHEN login_failures.first_at < ?3 THEN 1 "
               "ELSE login_failures.failures + 1 END, "
               "first_at = CASE WHEN login_failures.first_at < ?3 THEN ?2 "
               "ELSE login_failures.first_at END")
        .BindAll(address, now, now - options_.failureWindow.count())
        .Run();
    // Expired rows are pruned only by failures recorded in a second divisible by 64.
    if (now % 64 == 0) {
        db->Cached("DELETE FROM login_failures WHERE first_at < ?")
            .Bind(1, now - options_.failureWindow.count())
            .Run();
    }
}

std::size_t DatabaseSessions::SessionCount() {
    auto db = context_.Db();
    auto& count = db->Cached("SELECT COUNT(*) FROM member_sessions WHERE last_used >= ?");
    count.Bind(1, context_.Now() - IdleSeconds());
    // Counts rows within the idle limit across all members and addresses.
    const std::size_t n = count.Step() ? static_cast<std::size_t>(count.Int(0)) : 0;
    count.Reset();
    return n;
}

} // namespace pelorind::member
