#pragma once

#include "server/core/Handler.h"
#include "server/core/Limits.h"
#include "server/member/PasswordHash.h"
#include "server/member/PasswordWork.h"
#include "server/member/SessionTable.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelorind {
class Database;
class ServerContext;
} // namespace pelorind

namespace pelorind::member {

struct MemberOptions {
    PasswordCost cost = PasswordCost::Interactive();
    SessionTable::Options sessions;
    int hashThreads = PasswordWork::DefaultThreads();
    std::size_t hashQueue = limits::kPasswordHashQueue;

    // Interactive limits unless PELORIND_ARGON2 says "min" (tests, benches).
    static MemberOptions FromEnvironment();
};

// Refusal sent when a member request comes from an address without a live
// session of that member, or names no member at all; one text for both, so
// that nobody learns which addresses are registered.
std::string NoSessionText();
// Refusal of a request with missing or malformed fields.
std::string BadRequestText();
// Answer to a login, join or account change while password hashing is full;
// the client shows it as a delay.
std::string HashingBusyText();

// True when the request has at least `count` fields; otherwise the
// bad-request refusal is sent.
bool HasFields(const Request& request, std::size_t count, ReplyWriter& reply);

// How a request names the member it acts for.
enum class MemberKey { Email, Id };

// Member state shared by the member, watch and interest handlers of one
// server: the session table, the hashing cost, and what must happen when an
// account is deleted.
class MemberService {
public:
    using AccountEraser = std::function<void(Database&, const std::string& memberId)>;

    MemberService(ServerContext& context, MemberOptions options);
    // Keeps the sessions for the next start.
    ~MemberService();
    MemberService(const MemberService&) = delete;
    MemberService& operator=(const MemberService&) = delete;

    // The service of a running server, made on first use. Handlers keep the
    // returned pointer, so it lives as long as any of them.
    static std::shared_ptr<MemberService> For(ServerContext& context);
    // Replaces the options used by the next service For() makes (tests).
    static void SetDefaultOptions(std::optional<MemberOptions> options);

    ServerContext& Context() { return context_; }
    SessionTable& Sessions() { return sessions_; }
    const PasswordCost& Cost() const { return options_.cost; }
    // Where every password is hashed or checked.
    PasswordWork& Hashing() { return hashing_; }

    // Sessions survive a restart of the server, so that clients that are
    // logged in (market watch scanning every ten seconds) carry on: a login
    // is written at once, the sliding times at shutdown.
    void OpenSession(Database& db, const std::string& memberId, const std::string& address);
    void LoadSessions(Database& db);
    void SaveSessions(Database& db);

    // The member a request may act for: the member named by e-mail or by
    // identifier, provided it has a live session at the request's address.
    std::optional<std::string> AuthorizeByEmail(Database& db, std::string_view email,
                                                const Request& request);
    std::optional<std::string> AuthorizeById(Database& db, std::string_view memberId,
                                             const Request& request);
    // As above for the member named by the request's field `index` (none when
    // the request is shorter). When no member may act, the no-session refusal
    // is sent and nothing returned.
    std::optional<std::string> ActingMember(Database& db, MemberKey key, const Request& request,
                                            std::size_t index, ReplyWriter& reply);
    // The same for a name found elsewhere in the request.
    std::optional<std::string> ActingMember(Database& db, MemberKey key, std::string_view name,
                                            const Request& request, ReplyWriter& reply);

    // Run inside the account deletion's transaction, before the member row
    // goes; for state that is not cleared by the tables' cascades.
    // Remembers the member's OS version; true when it differs from the last.
    bool NoteOsVersion(const std::string& memberId, const std::string& version);

    void OnAccountDeleted(AccountEraser eraser);
    void EraseAccount(Database& db, const std::string& memberId);

    // Told after a member's assigned or excluded markets changed (committed).
    using MarketsListener = std::function<void(Database&, const std::string& memberId)>;
    void OnMarketsChanged(MarketsListener listener);
    void MarketsChanged(Database& db, const std::string& memberId);

private:
    ServerContext& context_;
    const MemberOptions options_;
    SessionTable sessions_;
    PasswordWork hashing_;
    std::mutex mutex_;
    std::vector<AccountEraser> erasers_;
    std::vector<MarketsListener> marketsListeners_;
    std::unordered_map<std::string, std::string> idsByEmail_; // lower-case e-mail -> id
    std::unordered_map<std::string, std::string> osVersions_; // id -> last reported
};

// Member schema: members, assigned_markets, excluded_markets.
void MigrateMemberSchema(Database& db);

} // namespace pelorind::member
