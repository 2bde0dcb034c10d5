/*
 * Gives each server context one member service, found through a registry of weak pointers keyed by
 * the context and its database path, so handlers share it and it ends with the last of them. When
 * the context has shared storage, sessions go through DatabaseSessions. Otherwise the local
 * session table is loaded from member_sessions at start, written at login and saved whole at
 * shutdown. Requests are authorised by a live session of the named member at the request's
 * address. Deleting an account runs the registered erasers and the member delete in one
 * transaction, then closes sessions and drops cached state.
 */
#include "server/member/MemberService.h"

#include "core/common/Cp949.h"
#include "server/core/ServerContext.h"
#include "server/member/DatabaseSessions.h"
#include "server/store/Database.h"

#include <cstdlib>
#include <map>
#include <unordered_map>

namespace pelorind::member {
namespace {

// Guards both registry and defaultOptions below.
std::mutex registryMutex;
// Keyed by the context and its database, so that a context made later at
// the same address (tests) never inherits an earlier server's sessions.
std::map<std::pair<const ServerContext*, std::string>, std::weak_ptr<MemberService>> registry;
// When set, used instead of FromEnvironment by the next service For() makes.
std::optional<MemberOptions> defaultOptions;

} // namespace

// Only the exact value "min" lowers the cost; an unset variable or any other value keeps the
// interactive defaults.
MemberOptions MemberOptions::FromEnvironment() {
    MemberOptions options;
    if (const char* cost = std::getenv("PELORIND_ARGON2");
        cost && std::string_view(cost) == "min") {
        options.cost = PasswordCost::Minimal();
    }
    return options;
}

std::string NoSessionText() {
    return pelorin::K("로그인 후 이용해 주십시오.");
}

std::string BadRequestText() {
    return pelorin::K("잘못된 요청입니다.");
}

std::string HashingBusyText() {
    return pelorin::K("시간 제한이 만료되었습니다. 잠시 후 다시 이용해 주십시오.");
}

// Example: a request with one field checked for two sends the bad-request refusal and returns
// false, so callers return at once.
bool HasFields(const Request& request, std::size_t count, ReplyWriter& reply) {
    if (request.fields.size() < count) {
        reply.SendError(request.code, BadRequestText());
        return false;
    }
    return true;
}

// With shared storage, the table hands its work to DatabaseSessions, and OpenSession, LoadSessions
// and SaveSessions then skip their own writes to member_sessions.
MemberService::MemberService(ServerContext& context, MemberOptions options)
    : context_(context), options_(options), sessions_(options.sessions),
      hashing_(options.hashThreads, options.hashQueue) {
    if (context.SharedStorage()) {
        sessions_.ShareThrough(std::make_unique<DatabaseSessions>(context, options.sessions));
    }
}

// A destructor must not throw, so database errors while saving are swallowed.
MemberService::~MemberService() {
    try {
        auto db = context_.Db();
        SaveSessions(*db);
    } catch (const std::exception&) {
        // Shutting down: the logins written at login time remain.
    }
}

void MemberService::OpenSession(Database& db, const std::string& memberId,
                                const std::string& address) {
    sessions_.Open(memberId, address);
    if (sessions_.Shared()) {
        return; // written by the shared store
    }
    // The upsert lets a second login of the same member from the same address refresh last_used
    // instead of failing on the primary key.
    db.Cached("INSERT INTO member_sessions(member_id, address, last_used) VALUES(?, ?, ?) "
              "ON CONFLICT(member_id, address) DO UPDATE SET last_used = excluded.last_used")
        .BindAll(memberId, address, context_.Now())
        .Run();
}

void MemberService::LoadSessions(Database& db) {
    if (sessions_.Shared()) {
        return; // they never left the database
    }
    // Rows hold absolute times and the table wants idle seconds: last_used 1000 read at now 1300
    // restores 300 idle seconds.
    const std::int64_t now = context_.Now();
    std::vector<SessionTable::Saved> saved;
    auto rows = db.Prepare("SELECT member_id, address, last_used FROM member_sessions");
    while (rows.Step()) {
        saved.push_back({rows.Text(0), rows.Text(1), now - rows.Int(2)});
    }
    sessions_.Restore(saved);
}

void MemberService::SaveSessions(Database& db) {
    if (sessions_.Shared()) {
        return; // every node's sessions are in the database already
    }
    // The reverse of LoadSessions: a session idle 300 seconds at now 2000 is written with
    // last_used 1700.
    const std::int64_t now = context_.Now();
    const auto live = sessions_.Snapshot();
    // The delete and the inserts share one transaction, so the table is replaced as a whole.
    db.Transaction([&] {
        db.Exec("DELETE FROM member_sessions");
        // Sessions of accounts deleted meanwhile would break the foreign key.
        auto& insert = db.Cached(
            "INSERT INTO member_sessions(member_id, address, last_used) SELECT ?1, ?2, ?3 "
            "WHERE EXISTS(SELECT 1 FROM members WHERE member_id = ?1)");
        for (const auto& session : live) {
            // The cached statement is reused for every session, so it is reset before each new
            // binding.
            insert.Reset();
            insert.BindAll(session.memberId, session.address, now - session.idleSeconds).Run();
        }
    });
}

std::shared_ptr<MemberService> MemberService::For(ServerContext& context) {
    std::lock_guard lock(registryMutex);
    const auto key = std::make_pair(&context, context.DatabasePath());
    // A weak pointer whose service is gone locks to null, and a fresh service is made in its
    // place.
    if (auto existing = registry[key].lock()) {
        return existing;
    }
    auto service = std::make_shared<MemberService>(
        context, defaultOptions ? *defaultOptions : MemberOptions::FromEnvironment());
    registry[key] = service;
    // Drops entries of services already destroyed, so the registry does not grow with each context
    // made.
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    return service;
}

void MemberService::SetDefaultOptions(std::optional<MemberOptions> options) {
    std::lock_guard lock(registryMutex);
    defaultOptions = options;
}

std::optional<std::string> MemberService::AuthorizeByEmail(Database& db, std::string_view email,
                                                           const Request& request) {
    // Addresses never change once registered, so the identifier is looked up
    // once: a market-watch scan every ten seconds then touches no storage.
    if (auto* shared = sessions_.SharedStore()) {
        // With a shared store, the e-mail lookup and the liveness check both happen there; this
        // node's cache is not used.
        return shared->TouchByEmail(email, request.peerAddress);
    }
    // The cache is keyed by the lower-cased e-mail, so spellings that differ only in case share
    // one entry.
    const std::string key = pelorin::Cp949Lower(email);
    std::optional<std::string> memberId;
    // Nodes sharing a database do not cache: an account deleted and made
    // again on another node has a new identifier.
    if (!sessions_.Shared()) {
        std::lock_guard lock(mutex_);
        if (auto it = idsByEmail_.find(key); it != idsByEmail_.end()) {
            memberId = it->second;
        }
    }
    if (!memberId) {
        auto& find = db.Cached("SELECT member_id FROM members WHERE email = ?");
        find.Bind(1, email);
        if (!find.Step()) {
            return std::nullopt;
        }
        memberId = find.Text(0);
        find.Reset();
        // The identifier is cached even when the session check below fails, so later requests for
        // a known address skip the query.
        std::lock_guard lock(mutex_);
        idsByEmail_[key] = *memberId;
    }
    // Knowing the e-mail is not enough: without a live session at this address the request is
    // refused.
    if (!sessions_.Touch(*memberId, request.peerAddress)) {
        return std::nullopt;
    }
    return memberId;
}

std::optional<std::string> MemberService::AuthorizeById(Database&, std::string_view memberId,
                                                        const Request& request) {
    // Sessions exist only for members that logged in, and deleting an
    // account ends its sessions.
    if (!sessions_.Touch(memberId, request.peerAddress)) {
        return std::nullopt;
    }
    return std::string(memberId);
}

std::optional<std::string> MemberService::ActingMember(Database& db, MemberKey key,
                                                       const Request& request, std::size_t index,
                                                       ReplyWriter& reply) {
    // A request too short to name a member gets the no-session refusal rather than the bad-request
    // one.
    if (index >= request.fields.size()) {
        reply.SendError(request.code, NoSessionText());
        return std::nullopt;
    }
    return ActingMember(db, key, request.fields[index], request, reply);
}

std::optional<std::string> MemberService::ActingMember(Database& db, MemberKey key,
                                                       std::string_view name,
                                                       const Request& request, ReplyWriter& reply) {
    auto memberId = key == MemberKey::Email ? AuthorizeByEmail(db, name, request)
                                            : AuthorizeById(db, name, request);
    if (!memberId) {
        reply.SendError(request.code, NoSessionText());
    }
    return memberId;
}

bool MemberService::NoteOsVersion(const std::string& memberId, const std::string& version) {
    std::lock_guard lock(mutex_);
    // The first report for a member always counts as a change. After that, "10.0" then "10.0"
    // returns false, and "10.0" then "11.0" returns true.
    auto [it, added] = osVersions_.try_emplace(memberId, version);
    if (!added && it->second == version) {
        return false;
    }
    it->second = version;
    return true;
}

void MemberService::OnAccountDeleted(AccountEraser eraser) {
    std::lock_guard lock(mutex_);
    erasers_.push_back(std::move(eraser));
}

void MemberService::EraseAccount(Database& db, const std::string& memberId) {
    std::vector<AccountEraser> erasers;
    {
        std::lock_guard lock(mutex_);
        // The erasers are copied and run without the lock held, so an eraser may call back into
        // this service without deadlocking on mutex_.
        erasers = erasers_;
    }
    db.Transaction([&] {
        for (const auto& erase : erasers) {
            erase(db, memberId);
        }
        // Watches, groups, hits, interest items and market lists cascade.
        db.Cached("DELETE FROM members WHERE member_id = ?").Bind(1, memberId).Run();
    });
    // Sessions and caches are cleared only after the transaction call has returned.
    sessions_.CloseMember(memberId);
    std::lock_guard lock(mutex_);
    // Any cached e-mail that maps to the deleted identifier is dropped; this is a scan over the
    // whole cache.
    std::erase_if(idsByEmail_, [&](const auto& entry) { return entry.second == memberId; });
    osVersions_.erase(memberId);
}

void MemberService::OnMarketsChanged(MarketsListener listener) {
    std::lock_guard lock(mutex_);
    marketsListeners_.push_back(std::move(listener));
}

void MemberService::MarketsChanged(Database& db, const std::string& memberId) {
    std::vector<MarketsListener> listeners;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called without it, as EraseAccount does with its erasers.
        listeners = marketsListeners_;
    }
    for (const auto& listener : listeners) {
        listener(db, memberId);
    }
}

void MigrateMemberSchema(Database& db) {
    // The steps are listed in order: member_sessions references members, so it comes after the
    // first step. The NOCASE unique e-mail makes a join in another case conflict, which the join's
    // ON CONFLICT DO NOTHING turns into a refusal.
    static const std::vector<std::string> steps = {
        R"sql(
CREATE TABLE members(
  member_id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  name TEXT NOT NULL,
  os_version TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  last_login_at INTEGER);
CREATE TABLE assigned_markets(
  member_id TEXT NOT NULL REFERENCES members(member_id) ON DELETE CASCADE,
  market_id INTEGER NOT NULL,
  PRIMARY KEY(member_id, market_id)) WITHOUT ROWID;
CREATE TABLE excluded_markets(
  member_id TEXT NOT NULL REFERENCES members(member_id) ON DELETE CASCADE,
  market_id INTEGER NOT NULL,
  PRIMARY KEY(member_id, market_id)) WITHOUT ROWID;
)sql",
        R"sql(
CREATE TABLE member_sessions(
  member_id TEXT NOT NULL REFERENCES members(member_id) ON DELETE CASCADE,
  address TEXT NOT NULL,
  last_used INTEGER NOT NULL,
  PRIMARY KEY(member_id, address)) WITHOUT ROWID;
)sql",
        R"sql(
CREATE TABLE login_failures(
  address TEXT PRIMARY KEY,
  first_at INTEGER NOT NULL,
  failures INTEGER NOT NULL);
)sql",
    };
    db.Migrate("member", steps);
}

} // namespace pelorind::member
