/*
 * Holds the member commands' usage text and the dispatcher that parses a member command line and
 * hands it to the account, interest or markets runner. A parse error is printed on err, followed
 * by the usage, and gives EXIT_USAGE before any login or password prompt. The runners' statuses
 * are returned unchanged as the exit status.
 */
#include "cli/MemberCommands.h"

#include <ostream>

namespace pelorin::cli {

std::string MemberUsageText() {
    return R"(
member commands (each logs in with --email E and acts in one run):
  pelorin-cli account join --name NAME      create an account
  pelorin-cli account login                 log in, print the member
  pelorin-cli account edit [--name NAME]    change the name; the password too
                                            when PELORIN_NEW_PASSWORD is set
  pelorin-cli interest list                 the interest items
  pelorin-cli interest add LINKID [--keyword K]
  pelorin-cli interest delete LINKID... | --all
  pelorin-cli markets list                  assigned and excluded markets
  pelorin-cli markets assign MARKETID       limit assigned-market searches to it
  pelorin-cli markets exclude MARKETID      leave it out of searches
  pelorin-cli markets remove MARKETID...    take markets off either list
member options: --email E (needed), --json, --web-host URL, --server HOST:PORT.
The password comes from PELORIN_PASSWORD, else it is asked for on the
terminal without echo; never from the command line.
Member exit status: 8 no password, 9 wrong e-mail or password, 10 refused by
the server (already registered, kept or listed; no such item), 11 the server
answered with an error, 12 a reply that could not be read, 13 e-mail address
or name refused; 3, 6, 7 and 64 as above.
)";
}

// The parser accepts only rules for account, interest and markets, so any command other than
// account or interest reaching the end is markets.
int RunMemberCommand(const std::vector<std::string>& args, const char* envWebHost,
                     std::ostream& out, std::ostream& err) {
    const ParsedMemberLine parsed = ParseMemberCommandLine(args, envWebHost);
    if (!parsed.error.empty()) {
        err << "pelorin-cli: " << parsed.error << "\n" << MemberUsageText();
        return EXIT_USAGE;
    }
    const MemberCommandLine& l = parsed.line;
    if (l.command == "account")
        return RunAccountCommand(l, out, err);
    if (l.command == "interest")
        return RunInterestCommand(l, out, err);
    return RunMarketsCommand(l, out, err);
}

} // namespace pelorin::cli
