// pelorin-cli account join|login|edit.
#include "cli/MemberCommands.h"
#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/member/Account.h"
#include "core/net/TplSocket.h"
#include "pelorin/version.h"

#include <cstdlib>
#include <ostream>

namespace pelorin::cli {

namespace {

// The member as one line of standard output.
void PrintMember(const MemberLogin& m, bool json, std::ostream& out) {
    // Name and email pass through Cp949ToUtf8 before output and are written with TsvField or
    // JsonString: ID, name and email tab-separated, or one JSON object with MemberID, MemberName
    // and Email.
    const std::string name = Cp949ToUtf8(m.memberName), email = Cp949ToUtf8(m.email);
    if (json)
        out << "{\"MemberID\":" << JsonString(m.memberId) << ",\"MemberName\":" << JsonString(name)
            << ",\"Email\":" << JsonString(email) << "}\n";
    else
        out << m.memberId << "\t" << TsvField(name) << "\t" << TsvField(email) << "\n";
}

// The name as the dialog takes it: trimmed, at most 50 characters, and no
// control character inside (it would split the request's fields).
bool CheckName(const std::string& name, bool required, std::ostream& err) {
    // Join calls this with required true, so an empty name is refused there; Edit passes false and
    // lets an empty name through to the request.
    if (required && name.empty()) {
        SayLine(err, K("이름을 입력하세요."));
        return false;
    }
    // Each byte is tested as unsigned, so bytes 0x80 and above pass, while a tab (0x09) or line
    // feed (0x0A) is refused.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) {
            err << "the name must not hold control characters\n";
            return false;
        }
    // The length is counted with Cp949Utf16Length, not by the string's byte size.
    if (Cp949Utf16Length(name) > static_cast<std::size_t>(member::kNameMaxLength)) {
        err << "the name is longer than " << member::kNameMaxLength << " characters\n";
        return false;
    }
    return true;
}

bool CheckPasswordLength(const std::string& password, std::ostream& err) {
    if (Cp949Utf16Length(password) <= static_cast<std::size_t>(member::kPasswordMaxLength))
        return true;
    err << "the password is longer than " << member::kPasswordMaxLength << " characters\n";
    return false;
}

int Join(const MemberCommandLine& l, std::ostream& out, std::ostream& err) {
    MemberLogin m;
    // PrepareMember fills m first; its server and email are what SendJoin is given, and any status
    // other than EXIT_OK ends the command before a name or password is asked for.
    if (const int status = PrepareMember(l.options, m, err); status != EXIT_OK)
        return status;
    m.memberName = std::string(Trim(K(l.name.value_or(""))));
    if (!CheckName(m.memberName, true, err))
        return EXIT_BAD_ACCOUNT;
    const auto password = ReadMemberPassword("New password for " + l.options.email + ": ", true,
                                             K("비밀번호를 입력하세요."), err);
    if (!password)
        return EXIT_NO_PASSWORD;
    if (!CheckPasswordLength(*password, err))
        return EXIT_BAD_ACCOUNT;
    // Declared before the switch so ReportSocketFailure can still read the socket's state after a
    // Failed join.
    net::TplSocket socket(PELORIN_VERSION);
    const member::JoinResult r =
        member::SendJoin(socket, m.server, m.email, *password, m.memberName);
    switch (r.Status) {
    case member::JoinStatus::Joined:
        // The new identifier comes only from the reply, so it is copied in before PrintMember
        // writes the row.
        m.memberId = r.MemberID;
        PrintMember(m, l.options.common.json, out);
        SayLine(err, m.memberName + K("님, 가입을 축하드립니다."));
        return EXIT_OK;
    case member::JoinStatus::AlreadyRegistered:
        SayLine(err, K("이미 가입되어 있는 이메일입니다."));
        return EXIT_REFUSED;
    case member::JoinStatus::BadReply:
        err << "the server's join reply could not be read\n";
        return EXIT_BAD_REPLY;
    case member::JoinStatus::Failed:
        break;
    }
    return ReportSocketFailure(socket, err);
}

int Login(const MemberCommandLine& l, std::ostream& out, std::ostream& err) {
    // The login itself is left to RunAsMember; the callback just prints the member it is handed
    // and ignores the socket.
    return RunAsMember(l.options, err, [&](net::TplSocket&, const MemberLogin& m) {
        PrintMember(m, l.options.common.json, out);
        return EXIT_OK;
    });
}

int Edit(const MemberCommandLine& l, std::ostream& err) {
    MemberLogin m;
    if (const int status = PrepareMember(l.options, m, err); status != EXIT_OK)
        return status;
    // The name is optional here: an empty string passes CheckName with required false.
    const std::string name = std::string(Trim(K(l.name.value_or(""))));
    if (!CheckName(name, false, err))
        return EXIT_BAD_ACCOUNT;
    const auto current = ReadMemberPassword("Current password for " + l.options.email + ": ", false,
                                            K("기존 비밀번호를 입력하세요."), err);
    if (!current)
        return EXIT_NO_PASSWORD;
    // A new password only from PELORIN_NEW_PASSWORD: without it the password stays.
    std::string newPassword;
    if (const char* value = std::getenv("PELORIN_NEW_PASSWORD"))
        newPassword = std::string(Trim(K(value)));
    // When PELORIN_NEW_PASSWORD is unset, newPassword stays empty, its length is 0, and it passes
    // this check.
    if (!CheckPasswordLength(newPassword, err))
        return EXIT_BAD_ACCOUNT;
    net::TplSocket socket(PELORIN_VERSION);
    bool failed = false;
    const member::EditStatus status =
        member::SendAccountEdit(socket, m.server, m.email, *current, newPassword, name, failed);
    // A Changed status counts as success even when failed was set; any other status with failed
    // set is reported as the socket's failure instead of going through the switch.
    if (failed && status != member::EditStatus::Changed)
        return ReportSocketFailure(socket, err);
    switch (status) {
    case member::EditStatus::Changed:
        SayLine(err, K("변경되었습니다."));
        return EXIT_OK;
    case member::EditStatus::WrongPassword:
        SayLine(err, K("기존 비밀번호가 틀립니다."));
        return EXIT_LOGIN_REFUSED;
    // Delayed breaks out so the shared delay message and EXIT_SERVER_ERROR after the switch
    // follow.
    case member::EditStatus::Delayed:
        break;
    }
    SayLine(err, K("데이터베이스 처리가 지연되고 있습니다. 잠시 후 다시 이용해 주시기 "
                   "바랍니다.\r\r문제가 계속될 경우 관리자에게 문의해 주십시오."));
    return EXIT_SERVER_ERROR;
}

} // namespace

int RunAccountCommand(const MemberCommandLine& l, std::ostream& out, std::ostream& err) {
    // Anything other than "join" or "login" runs Edit.
    if (l.subcommand == "join")
        return Join(l, out, err);
    if (l.subcommand == "login")
        return Login(l, out, err);
    return Edit(l, err);
}

} // namespace pelorin::cli
