#pragma once

#include "member/SessionTable.h"

namespace pelorind {
class Database;
class ServerContext;
} // namespace pelorind

namespace pelorind::member {

// Sessions and failed logins in the shared database (member_sessions,
// login_failures), for several nodes over one PostgreSQL database: a member
// may log in on one node and be answered by another. The session's sliding
// time is written at most once a minute per session, so a market-watch scan
// every ten seconds mostly only reads.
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
    bool Slide(Database& db, std::string_view memberId, std::string_view address,
               std::int64_t lastUsed);

    std::int64_t IdleSeconds() const { return options_.idleWindow.count(); }

    ServerContext& context_;
    const SessionTable::Options options_;
};

} // namespace pelorind::member
