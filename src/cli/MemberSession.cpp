/*
 * Implements the steps shared by the member commands: option defaults, reading the password,
 * checking the e-mail address, logging in on a TplSocket and turning socket failures into exit
 * statuses. RunAsMember creates the socket and calls LoginMember. LoginMember runs PrepareMember,
 * then ReadMemberPassword, then SendLogin. Only after an accepted login is the command's action
 * called, with the still-connected socket and the filled MemberLogin.
 */
#include "cli/MemberSession.h"

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/member/Account.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "pelorin/version.h"

#include <cstdlib>
#include <iostream>

namespace pelorin::cli {

namespace {

// NoEcho ends with the inner braces, so echo is back on before the newline is written. The newline
// is written even at end of input, because the typed Enter was not echoed.
std::optional<std::string> AskWithoutEcho(const std::string& prompt, std::ostream& err) {
    std::string line;
    bool read = false;
    {
        NoEcho quiet; // before the prompt, so that nothing typed after it shows
        err << prompt << std::flush;
        read = static_cast<bool>(std::getline(std::cin, line));
    }
    err << "\n";
    if (!read)
        return std::nullopt;
    return line;
}

// Codes for an error reply from the server, as opposed to a connection failure;
// ReportSocketFailure maps them to EXIT_SERVER_ERROR.
bool IsErrorReplyCode(int code) {
    return code == net::ERR_SERVER || code == net::ERR_FULLTEXT || code == net::ERR_TIMEOUT_TEXT ||
           code == net::ERR_INVALID_PROTOCOL;
}

} // namespace

void SayLine(std::ostream& err, std::string_view cp949) {
    err << FailureLine(cp949) << "\n";
}

MemberOptions DefaultMemberOptions(const char* envWebHost) {
    MemberOptions o;
    // An unset or empty variable falls back to kDefaultWebHost. All trailing slashes are stripped,
    // so "host//" becomes "host".
    o.common.webHost = envWebHost && *envWebHost ? envWebHost : kDefaultWebHost;
    while (!o.common.webHost.empty() && o.common.webHost.back() == '/')
        o.common.webHost.pop_back();
    return o;
}

std::optional<std::string> ReadPassword(const char* variable, const std::string& prompt,
                                        bool confirm, std::ostream& err) {
    // A set variable wins even when empty and is never confirmed; ReadMemberPassword then refuses
    // an empty value.
    if (const char* value = std::getenv(variable))
        return std::string(Trim(K(value)));
    if (!StdinIsTerminal()) {
        err << "no password: set " << variable << " or run on a terminal\n";
        return std::nullopt;
    }
    auto first = AskWithoutEcho(prompt, err);
    if (!first) {
        err << "no password was typed\n";
        return std::nullopt;
    }
    if (confirm) {
        auto again = AskWithoutEcho("Once more: ", err);
        // The two typed entries are compared as typed, before K and trimming.
        if (!again || *again != *first) {
            SayLine(err, K("비밀번호가 일치하지 않습니다."));
            return std::nullopt;
        }
    }
    return std::string(Trim(K(*first)));
}

std::optional<std::string> ReadMemberPassword(const std::string& prompt, bool confirm,
                                              std::string_view emptyMessage, std::ostream& err) {
    auto password = ReadPassword("PELORIN_PASSWORD", prompt, confirm, err);
    // A nullopt from ReadPassword passes through unchanged; only an empty password gets
    // emptyMessage.
    if (password && password->empty()) {
        SayLine(err, emptyMessage);
        return std::nullopt;
    }
    return password;
}

int PrepareMember(const MemberOptions& o, MemberLogin& login, std::ostream& err) {
    // The emptiness check is on o.email as given, before trimming, so an address of blanks reaches
    // CheckEmail.
    login.email = std::string(Trim(K(o.email)));
    if (o.email.empty()) {
        err << "the member commands need --email E\n";
        return EXIT_USAGE;
    }
    if (const auto check = member::CheckEmail(login.email); check != member::EmailCheck::Ok) {
        SayLine(err, member::EmailCheckMessage(check));
        return EXIT_BAD_ACCOUNT;
    }
    // The length is counted in UTF-16 units of the code page 949 text and compared with
    // kEmailMaxLength.
    if (Cp949Utf16Length(login.email) > static_cast<std::size_t>(member::kEmailMaxLength)) {
        err << "the e-mail address is longer than " << member::kEmailMaxLength << " characters\n";
        return EXIT_BAD_ACCOUNT;
    }
    if (!ResolveServer(o.common, login.server, err))
        return EXIT_NO_SERVER_ADDRESS;
    return EXIT_OK;
}

int LoginMember(const MemberOptions& o, net::TplSocket& socket, MemberLogin& login,
                std::ostream& err) {
    if (const int status = PrepareMember(o, login, err); status != EXIT_OK)
        return status;
    const auto password = ReadMemberPassword("Password for " + o.email + ": ", false,
                                             K("비밀번호를 입력하세요."), err);
    if (!password)
        return EXIT_NO_PASSWORD;
    // Failed leaves the switch and goes to ReportSocketFailure, which reads the socket's error
    // code and text.
    const member::LoginResult r = member::SendLogin(socket, login.server, login.email, *password);
    switch (r.Status) {
    case member::LoginStatus::Accepted:
        login.memberId = r.MemberID;
        login.memberName = r.MemberName;
        return EXIT_OK;
    case member::LoginStatus::Refused:
        SayLine(err, K("이메일이나 비밀번호를 확인하세요."));
        return EXIT_LOGIN_REFUSED;
    case member::LoginStatus::NoName:
        err << "the server's login reply names no member\n";
        return EXIT_BAD_REPLY;
    case member::LoginStatus::Failed:
        break;
    }
    return ReportSocketFailure(socket, err);
}

int RunAsMember(const MemberOptions& o, std::ostream& err,
                const std::function<int(net::TplSocket&, const MemberLogin&)>& act) {
    net::TplSocket socket(PELORIN_VERSION);
    MemberLogin login;
    if (const int status = LoginMember(o, socket, login, err); status != EXIT_OK)
        return status;
    return act(socket, login);
}

// Maintenance codes give EXIT_MAINTENANCE. Error-reply codes give EXIT_SERVER_ERROR and show the
// server's text when there is one. Any other code, zero included, is a connection failure: the
// code's message is shown with the socket's text appended.
int ReportSocketFailure(const net::TplSocket& socket, std::ostream& err) {
    const int code = socket.ErrorCode;
    if (code == net::ERR_MAINTENANCE_DAILY || code == net::ERR_MAINTENANCE_OTHER) {
        SayLine(err, ServerErrorMessage(code));
        return EXIT_MAINTENANCE;
    }
    if (IsErrorReplyCode(code)) {
        SayLine(err, socket.ErrorText.empty() ? ServerErrorMessage(code) : socket.ErrorText);
        return EXIT_SERVER_ERROR;
    }
    err << FailureLine(ServerErrorMessage(code));
    if (!socket.ErrorText.empty())
        err << ": " << FailureLine(socket.ErrorText);
    err << "\n";
    return EXIT_CONNECTION_FAILED;
}

} // namespace pelorin::cli
