#pragma once

// The member commands of pelorin-cli: account, interest and markets. Each
// logs in (or, for account join and edit, sends its one request) and acts in
// one run; the return value is the exit status.

#include "cli/MemberCommandLine.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace pelorin::cli {

// "account", "interest" or "markets".
bool IsMemberCommand(const std::string& name);

// Parses args (args[0] is the command) and runs it; a bad command line is
// told on err with the usage and gives EXIT_USAGE.
int RunMemberCommand(const std::vector<std::string>& args, const char* envWebHost,
                     std::ostream& out, std::ostream& err);

int RunAccountCommand(const MemberCommandLine& line, std::ostream& out, std::ostream& err);
int RunInterestCommand(const MemberCommandLine& line, std::ostream& out, std::ostream& err);
int RunMarketsCommand(const MemberCommandLine& line, std::ostream& out, std::ostream& err);

} // namespace pelorin::cli
