#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/net/Protocol.h"
#include "server/core/EventLog.h"
#include "server/core/ServerContext.h"
#include "server/member/AccountRules.h"
#include "server/member/MemberService.h"
#include "server/member/Register.h"
#include "server/store/Database.h"

#include <memory>

namespace pelorind {
namespace {

using member::MemberService;
using pelorin::K;

constexpr std::size_t kMaxOsVersionBytes = 20;

std::string TooManyAttemptsText() {
    return K("로그인 시도가 너무 많습니다. 잠시 후 다시 이용해 주십시오.");
}

struct StoredMember {
    std::string id;
    std::string hash;
    std::string name;
};

std::optional<StoredMember> FindMember(Database& db, std::string_view email) {
    auto& find = db.Cached("SELECT member_id, password_hash, name FROM members WHERE email = ?");
    find.Bind(1, email);
    if (!find.Step()) {
        return std::nullopt;
    }
    StoredMember member{find.Text(0), find.Text(1), find.Text(2)};
    find.Reset();
    return member;
}

// Checks a password so that an unknown address costs as much as a wrong
// password: the reply time tells nothing about which addresses exist.
bool CheckPassword(const MemberService& service, const std::optional<StoredMember>& member,
                   std::string_view password) {
    if (member) {
        return member::VerifyPassword(member->hash, password);
    }
    static const std::string decoy = member::HashPassword("decoy", service.Cost()).value_or("");
    member::VerifyPassword(decoy, password);
    return false;
}

// The password check on the hashing threads; nullopt (and the busy answer
// sent) when they are full.
std::optional<bool> CheckPasswordBounded(MemberService& service, const Request& request,
                                         const std::optional<StoredMember>& member,
                                         std::string_view password, ReplyWriter& reply) {
    auto checked = service.Hashing().Run([&] { return CheckPassword(service, member, password); });
    if (!checked) {
        reply.SendError(request.code, member::HashingBusyText());
    }
    return checked;
}

// A new password's hash on the hashing threads; nullopt (and the busy answer
// sent) when they are full. Throws when hashing itself failed.
std::optional<std::string> HashPasswordBounded(MemberService& service, const Request& request,
                                               std::string_view password, ReplyWriter& reply) {
    auto hash =
        service.Hashing().Run([&] { return member::HashPassword(password, service.Cost()); });
    if (!hash) {
        reply.SendError(request.code, member::HashingBusyText());
        return std::nullopt;
    }
    if (!*hash) {
        throw std::runtime_error("password hashing failed");
    }
    return std::move(**hash);
}

bool PasswordUsable(std::string_view password) {
    return !password.empty() && password.size() <= member::kMaxPasswordBytes;
}

bool NameUsable(std::string_view name) {
    return !name.empty() && name.size() <= member::kMaxNameBytes && !member::HasControlBytes(name);
}

// The checks before any password work: enough fields, and an address that
// has not failed too often.
bool Admitted(MemberService& service, const Request& request, std::size_t fields,
              ReplyWriter& reply) {
    if (!member::HasFields(request, fields, reply)) {
        return false;
    }
    if (service.Sessions().LoginBlocked(request.peerAddress)) {
        reply.SendError(request.code, TooManyAttemptsText());
        return false;
    }
    return true;
}

// LG00 e-mail, password -> "id" 0x01 "name"; "0" 0x01 "ERROR_NONE" when refused.
void Login(MemberService& service, const Request& request, ReplyWriter& reply,
           ServerContext& context) {
    if (!Admitted(service, request, 2, reply)) {
        return;
    }
    auto& sessions = service.Sessions();
    const std::string email(pelorin::Trim(request.fields[0]));
    auto db = context.Db();
    const auto found = FindMember(*db, email);
    const auto checked = CheckPasswordBounded(service, request, found, request.fields[1], reply);
    if (!checked) {
        return;
    }
    if (!*checked) {
        sessions.RecordFailure(request.peerAddress);
        LogEvent(LogLevel::Warning, "login_failed",
                 {{"peer", request.peerAddress}, {"email", Pseudonym(email)}});
        reply.Send(request.code, std::string("0") + pelorin::net::FIELD_SEP + "ERROR_NONE");
        return;
    }
    db->Cached("UPDATE members SET last_login_at = ? WHERE member_id = ?")
        .BindAll(context.Now(), found->id)
        .Run();
    service.OpenSession(*db, found->id, request.peerAddress);
    LogEvent(LogLevel::Info, "login",
             {{"peer", request.peerAddress}, {"member", Pseudonym(found->id)}});
    reply.Send(request.code, found->id + pelorin::net::FIELD_SEP + found->name);
}

// LG02 e-mail, password, name, "ANY" -> new member id; "0" when the e-mail is taken.
void Join(MemberService& service, const Request& request, ReplyWriter& reply,
          ServerContext& context) {
    if (!Admitted(service, request, 3, reply)) {
        return;
    }
    auto& sessions = service.Sessions();
    const std::string email(pelorin::Trim(request.fields[0]));
    const std::string& password = request.fields[1];
    const std::string name(pelorin::Trim(request.fields[2]));
    if (!member::IsAcceptableEmail(email) || !PasswordUsable(password) || !NameUsable(name)) {
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    auto db = context.Db();
    if (FindMember(*db, email)) {
        // Probing for registered addresses counts like a failed login.
        sessions.RecordFailure(request.peerAddress);
        reply.Send(request.code, "0");
        return;
    }
    const auto hash = HashPasswordBounded(service, request, password, reply);
    if (!hash) {
        return;
    }
    const std::string id = member::NewMemberId();
    db->Cached("INSERT INTO members(member_id, email, password_hash, name, created_at) "
               "VALUES(?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
        .BindAll(id, email, *hash, name, context.Now())
        .Run();
    if (db->Changes() == 0) { // a join for the same address won the race
        reply.Send(request.code, "0");
        return;
    }
    service.OpenSession(*db, id, request.peerAddress);
    LogEvent(LogLevel::Info, "joined", {{"peer", request.peerAddress}, {"member", Pseudonym(id)}});
    reply.Send(request.code, id);
}

// LG04 e-mail, current password, new password or " ", name or " " -> "0"; "-1"
// when the current password is wrong.
void ChangeAccount(MemberService& service, const Request& request, ReplyWriter& reply,
                   ServerContext& context) {
    if (!Admitted(service, request, 4, reply)) {
        return;
    }
    auto& sessions = service.Sessions();
    const std::string email(pelorin::Trim(request.fields[0]));
    const std::string newPassword(pelorin::Trim(request.fields[2]));
    const std::string name(pelorin::Trim(request.fields[3]));
    if (newPassword.size() > member::kMaxPasswordBytes || name.size() > member::kMaxNameBytes ||
        member::HasControlBytes(name)) {
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    auto db = context.Db();
    const auto found = FindMember(*db, email);
    const auto checked = CheckPasswordBounded(service, request, found, request.fields[1], reply);
    if (!checked) {
        return;
    }
    if (!*checked) {
        sessions.RecordFailure(request.peerAddress);
        reply.Send(request.code, "-1");
        return;
    }
    // A single blank (trimmed to nothing) keeps the current value.
    if (!newPassword.empty()) {
        const auto hash = HashPasswordBounded(service, request, request.fields[2], reply);
        if (!hash) {
            return;
        }
        db->Cached("UPDATE members SET password_hash = ? WHERE member_id = ?")
            .BindAll(*hash, found->id)
            .Run();
    }
    if (!name.empty()) {
        db->Cached("UPDATE members SET name = ? WHERE member_id = ?")
            .BindAll(name, found->id)
            .Run();
    }
    reply.Send(request.code, "0");
}

// LG06 e-mail -> "0". Named by address alone, so only from a live session.
void DeleteAccount(MemberService& service, const Request& request, ReplyWriter& reply,
                   ServerContext& context) {
    if (!member::HasFields(request, 1, reply)) {
        return;
    }
    auto db = context.Db();
    const auto memberId =
        service.ActingMember(*db, member::MemberKey::Email,
                             std::string(pelorin::Trim(request.fields[0])), request, reply);
    if (!memberId) {
        return;
    }
    service.EraseAccount(*db, *memberId);
    reply.Send(request.code, "0");
}

// CL06 OS version; the client reads no reply. Kept on the members in session
// at the address; written behind the reply, and only when it changed (the
// market-watch worker sends it every ten seconds).
void ReportClient(MemberService& service, const Request& request, ServerContext& context) {
    if (request.fields.empty()) {
        return;
    }
    std::string version(pelorin::Cp949Truncate(request.fields[0], kMaxOsVersionBytes));
    std::erase_if(version, [](char c) { return c < '!' || c > '~'; });
    for (const auto& id : service.Sessions().MembersAt(request.peerAddress)) {
        if (!service.NoteOsVersion(id, version)) {
            continue;
        }
        context.Defer([id, version](Database& db) {
            db.Cached("UPDATE members SET os_version = ? WHERE member_id = ?")
                .BindAll(version, id)
                .Run();
        });
    }
}

} // namespace

void RegisterMemberHandlers(HandlerRegistry& registry, ServerContext& context) {
    {
        auto db = context.Db();
        member::MigrateMemberSchema(*db);
    }
    auto service = MemberService::For(context);
    {
        auto db = context.Db();
        service->LoadSessions(*db);
    }
    auto bind = [&](const char* code, auto function) {
        registry.Add(code, [service, function](const Request& request, ReplyWriter& reply,
                                               ServerContext& ctx) {
            function(*service, request, reply, ctx);
        });
    };
    bind("LG00", Login);
    bind("LG02", Join);
    bind("LG04", ChangeAccount);
    bind("LG06", DeleteAccount);
    // The core keeps its own client report; both run, neither replies.
    const Handler* core = registry.Find("CL06");
    Handler previous = core != nullptr ? *core : Handler{};
    registry.Add("CL06", [service, previous](const Request& request, ReplyWriter& reply,
                                             ServerContext& ctx) {
        if (previous) {
            previous(request, reply, ctx);
        }
        ReportClient(*service, request, ctx);
    });
}

} // namespace pelorind
