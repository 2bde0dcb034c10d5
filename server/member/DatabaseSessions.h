#pragma once

#include "server/member/SessionMemory.h"
#include "server/member/SessionTable.h"

#include <memory>

namespace pelorind {
class Database;
class ServerContext;
} // namespace pelorind

namespace pelorind::member {

// Sessions and failed logins in the shared database (member_sessions,
// login_failures), for several nodes over one PostgreSQL database: a member
// may log in on one node and be answered by another. The session's sliding
// time is written at most once a minute per session, behind the requests,
// and a session this node found live lately is answered from its memory
// (SessionMemory), so a market-watch scan every ten seconds asks the
// database for its hits alone.
class DatabaseSessions final : public SharedSessionStore {
public:
    DatabaseSessions(ServerContext& context, SessionTable::Options options);

    void Open(std::string_view memberId, std::string_view address) override;
    bool Touch(std::string_view memberId, std::string_view address) override;
    std::optional<std::string> TouchByEmail(std::string_view email,
                                            std::string_view address) override;
    void CloseMember(std::string_view memberId) override;
    std::vector<std::string> MembersAt(std::string_view address) override;
    bool LoginBlocked(std::string_view address) override;
    void RecordFailure(std::string_view address) override;
    std::size_t SessionCount() override;

private:
    // Whether a session last used then is live now; slides it on when due.
    // Returns the last use as now written, nothing when the session is over.
    std::optional<std::int64_t> Slide(Database& db, std::string_view memberId,
                                      std::string_view address, std::int64_t lastUsed,
                                      std::int64_t now);
    // Writes the sliding time of remembered sessions that are due.
    void WriteBehind();

    std::int64_t IdleSeconds() const { return options_.idleWindow.count(); }

    ServerContext& context_;
    const SessionTable::Options options_;
    // Shared with the node link's handler and the writes behind, which may
    // run after this is gone.
    std::shared_ptr<SessionMemory> memory_;
};

} // namespace pelorind::member
