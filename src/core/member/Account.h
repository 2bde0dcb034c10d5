#pragma once

// The account requests (LG00 login, LG02 join, LG04 edit), the checks of the
// account dialog's fields and the decoding of the replies. Pure functions
// over code page 949 texts, plus the one exchange each of the three makes.
//
//   LoginResult r = SendLogin(socket, server, email, password);
//   switch (r.Status) {
//   case LoginStatus::Accepted: ... r.MemberID, r.MemberName ...
//   case LoginStatus::Refused:  ... "이메일이나 비밀번호를 확인하세요." ...
//   case LoginStatus::NoName:   ... no name after the separator: no login ...
//   case LoginStatus::Failed:   ... socket.ErrorCode / ErrorText ...
//   }

#include <string>
#include <string_view>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::member {

// Longest texts the dialog takes, in characters.
inline constexpr int kEmailMaxLength = 50;
inline constexpr int kPasswordMaxLength = 20;
inline constexpr int kNameMaxLength = 50;

bool HasQuote(std::string_view text); // ' or "

// CheckEmail on a trimmed text.
enum class EmailCheck { Ok, Empty, BadForm, Quote };
EmailCheck CheckEmail(std::string_view email);
// The message for a refused address (code page 949); empty for Ok.
std::string EmailCheckMessage(EmailCheck check);

// Request texts.
std::string LoginRequest(std::string_view email, std::string_view password);
std::string JoinRequest(std::string_view email, std::string_view password, std::string_view name);
// Empty new password or name go as a single blank.
std::string AccountEditRequest(std::string_view email, std::string_view currentPassword,
                               std::string_view newPassword, std::string_view name);

// The name LG00 answers a wrong e-mail or password with.
inline constexpr std::string_view kLoginRefusedName = "ERROR_NONE";

enum class LoginStatus {
    Accepted, // MemberID and MemberName are the member's
    Refused,  // "ERROR_NONE": wrong e-mail or password
    NoName,   // the name part is empty (an empty reply too)
    Failed,   // the exchange failed: the socket holds the reason
};
struct LoginResult {
    LoginStatus Status = LoginStatus::Failed;
    std::string MemberID;   // text before the first FIELD_SEP
    std::string MemberName; // all after it, separators included (the whole reply without one)
};
// The LG00 reply body (already trimmed or not: it is trimmed here). Split at
// its first FIELD_SEP only; a reply without one is all name, with an empty
// identifier.
LoginResult DecodeLoginReply(std::string_view body);

// LG02: "0" already registered; otherwise the new member identifier.
enum class JoinStatus { Joined, AlreadyRegistered, BadReply, Failed };
struct JoinResult {
    JoinStatus Status = JoinStatus::Failed;
    std::string MemberID;
};
JoinResult DecodeJoinReply(std::string_view body);

// LG04: "0" changed, "-1" current password wrong, anything else a delay.
enum class EditStatus { Changed, WrongPassword, Delayed };
EditStatus DecodeEditReply(std::string_view body);

// The exchanges: connect to server, send, read. On a failed exchange the
// result's status is Failed and the socket holds the error (its code may be
// 0 when only a message is known).
LoginResult SendLogin(net::TplSocket& socket, const std::string& server, std::string_view email,
                      std::string_view password);
JoinResult SendJoin(net::TplSocket& socket, const std::string& server, std::string_view email,
                    std::string_view password, std::string_view name);
// The reply is examined even when the exchange failed (an empty text is a
// delay); failed tells the caller to report the socket's error.
EditStatus SendAccountEdit(net::TplSocket& socket, const std::string& server,
                           std::string_view email, std::string_view currentPassword,
                           std::string_view newPassword, std::string_view name, bool& failed);

} // namespace pelorin::member
