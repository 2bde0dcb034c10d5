/*
 * Builds the LG00, LG02 and LG04 request texts through MemberRequest and checks the dialog's
 * e-mail field. It also turns reply bodies into status values. Each Send function runs one
 * ConnectAndExchange and decodes the reply. SendLogin and SendJoin return their default Failed
 * result when the exchange fails. Decoded texts are kept as received, apart from trimming and the
 * checks for separators.
 */
#include "core/member/Account.h"

#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/member/MemberExchange.h"
#include "core/net/Protocol.h"

namespace pelorin::member {

namespace {

// Used to reject a join reply that would split into several fields or records.
bool HasSeparator(std::string_view text) {
    return text.find(net::FIELD_SEP) != std::string_view::npos ||
           text.find(net::RECORD_SEP) != std::string_view::npos;
}

} // namespace

bool HasQuote(std::string_view text) {
    return text.find_first_of("'\"") != std::string_view::npos;
}

EmailCheck CheckEmail(std::string_view email) {
    const std::string text(Trim(email));
    if (text.empty())
        return EmailCheck::Empty;
    const auto at = text.find('@');
    if (at == std::string::npos || text.find('.', at + 1) == std::string::npos)
        return EmailCheck::BadForm;
    if (HasQuote(text))
        return EmailCheck::Quote;
    return EmailCheck::Ok;
}

// Ok has no message; its case breaks out and yields an empty string.
std::string EmailCheckMessage(EmailCheck check) {
    switch (check) {
    case EmailCheck::Empty:
        return K("이메일을 입력하세요.");
    case EmailCheck::BadForm:
        return K("이메일 형식이 잘못되었습니다.");
    case EmailCheck::Quote:
        return K("이메일은 (', \") 문자를 포함할 수 없습니다.");
    case EmailCheck::Ok:
        break;
    }
    return {};
}

std::string LoginRequest(std::string_view email, std::string_view password) {
    return MemberRequest("LG00", {email, password});
}

std::string JoinRequest(std::string_view email, std::string_view password, std::string_view name) {
    return MemberRequest("LG02", {email, password, name, "ANY"});
}

std::string AccountEditRequest(std::string_view email, std::string_view currentPassword,
                               std::string_view newPassword, std::string_view name) {
    return MemberRequest("LG04", {email, currentPassword, newPassword.empty() ? " " : newPassword,
                                  name.empty() ? " " : name});
}

LoginResult DecodeLoginReply(std::string_view body) {
    LoginResult r;
    const std::string reply(Trim(body));
    // Only the first FIELD_SEP splits the reply. "12<SEP>Kim<SEP>x" gives ID "12" and name
    // "Kim<SEP>x".
    const auto sep = reply.find(net::FIELD_SEP);
    if (sep == std::string::npos) {
        r.MemberName = reply;
    } else {
        r.MemberID = reply.substr(0, sep);
        r.MemberName = reply.substr(sep + 1);
    }
    // Refusal is tested before emptiness. An empty reply gives NoName with an empty ID.
    if (r.MemberName == kLoginRefusedName)
        r.Status = LoginStatus::Refused;
    else if (r.MemberName.empty())
        r.Status = LoginStatus::NoName;
    else
        r.Status = LoginStatus::Accepted;
    return r;
}

JoinResult DecodeJoinReply(std::string_view body) {
    JoinResult r;
    r.MemberID = std::string(body);
    // The body is not trimmed here. " 42" is BadReply, as is any text holding a separator, and
    // only an exact "0" means already registered.
    if (r.MemberID == "0")
        r.Status = JoinStatus::AlreadyRegistered;
    else if (r.MemberID.empty() || HasSeparator(r.MemberID) || Trim(r.MemberID) != r.MemberID)
        r.Status = JoinStatus::BadReply;
    else
        r.Status = JoinStatus::Joined;
    return r;
}

EditStatus DecodeEditReply(std::string_view body) {
    // Exact matches only; an empty or any other body is Delayed.
    if (body == "0")
        return EditStatus::Changed;
    if (body == "-1")
        return EditStatus::WrongPassword;
    return EditStatus::Delayed;
}

LoginResult SendLogin(net::TplSocket& socket, const std::string& server, std::string_view email,
                      std::string_view password) {
    std::string reply;
    if (!ConnectAndExchange(socket, server, LoginRequest(email, password), reply))
        return LoginResult{};
    return DecodeLoginReply(reply);
}

JoinResult SendJoin(net::TplSocket& socket, const std::string& server, std::string_view email,
                    std::string_view password, std::string_view name) {
    std::string reply;
    if (!ConnectAndExchange(socket, server, JoinRequest(email, password, name), reply))
        return JoinResult{};
    return DecodeJoinReply(reply);
}

EditStatus SendAccountEdit(net::TplSocket& socket, const std::string& server,
                           std::string_view email, std::string_view currentPassword,
                           std::string_view newPassword, std::string_view name, bool& failed) {
    std::string reply;
    // The reply is decoded whether or not the exchange worked. Anything but "0" or "-1" comes out
    // as Delayed, so only failed tells a broken exchange apart from a real delay.
    failed = !ConnectAndExchange(
        socket, server, AccountEditRequest(email, currentPassword, newPassword, name), reply);
    return DecodeEditReply(reply);
}

} // namespace pelorin::member
