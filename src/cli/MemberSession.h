#pragma once

// What every member command of pelorin-cli shares: the options (--email and
// the common --json, --web-host, --server), the password (PELORIN_PASSWORD,
// else a prompt without echo on a terminal; never an argument), the server
// address and the login, with one exit status per kind of failure.
//
//   MemberOptions o = DefaultMemberOptions(getenv("PELORIN_WEB_HOST"));
//   ... DescribeMemberOptions (cli/CliParse.h) and the command's own options ...
//   net::TplSocket socket(PELORIN_VERSION);
//   MemberLogin login;
//   if (int status = LoginMember(o, socket, login, err); status != EXIT_OK) return status;
//   ... socket is connected and logged in: send the member's requests on it ...

#include "cli/CliOptions.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::cli {

// Exit statuses of the member commands (beside those of CliOptions.h).
enum MemberExitStatus : int {
    EXIT_NO_PASSWORD = 8,   // no PELORIN_PASSWORD and no terminal to ask on
    EXIT_LOGIN_REFUSED = 9, // wrong e-mail or password
    EXIT_REFUSED = 10,      // the server refused the request (already kept, ...)
    EXIT_SERVER_ERROR = 11, // the server answered with an error text
    EXIT_BAD_REPLY = 12,    // a reply that could not be read
    EXIT_BAD_ACCOUNT = 13,  // the e-mail address or name was refused before sending
};

struct MemberOptions {
    CliOptions common; // json, webHost, serverHost, serverPort
    std::string email; // --email, UTF-8 as typed
};

// The member options with their defaults (web host from envWebHost).
MemberOptions DefaultMemberOptions(const char* envWebHost);

// A password, trimmed of blanks as the account dialog trims it, in code
// page 949: the environment variable when set, else (standard input being a
// terminal) asked for on err without echo, twice when confirm. nullopt when
// there is none (told on err).
std::optional<std::string> ReadPassword(const char* variable, const std::string& prompt,
                                        bool confirm, std::ostream& err);

// ReadPassword of PELORIN_PASSWORD, an empty one refused with emptyMessage
// (code page 949) told on err: nullopt when there is none to use.
std::optional<std::string> ReadMemberPassword(const std::string& prompt, bool confirm,
                                              std::string_view emptyMessage, std::ostream& err);

// The outcome of a member command's login.
struct MemberLogin {
    std::string server;     // the server address
    std::string email;      // code page 949, trimmed
    std::string memberId;   // from LG00
    std::string memberName; // code page 949
};

// The checked e-mail address and the server address; EXIT_OK or the status
// of the failure, told on err.
int PrepareMember(const MemberOptions& o, MemberLogin& login, std::ostream& err);

// PrepareMember, the password, then LG00 on socket, which stays connected
// for the command's requests. EXIT_OK or the status of the failure, told on
// err in one line.
int LoginMember(const MemberOptions& o, net::TplSocket& socket, MemberLogin& login,
                std::ostream& err);

// LoginMember on a socket of its own, then act on that connected socket;
// the status of the login's failure, else act's.
int RunAsMember(const MemberOptions& o, std::ostream& err,
                const std::function<int(net::TplSocket&, const MemberLogin&)>& act);

// The exit status for a socket's failure, after telling it on err in one
// line: the server's own text for an error reply, else the window's message
// for the code.
int ReportSocketFailure(const net::TplSocket& socket, std::ostream& err);

// A message of the program (code page 949) on one line of err.
void SayLine(std::ostream& err, std::string_view cp949);

} // namespace pelorin::cli
