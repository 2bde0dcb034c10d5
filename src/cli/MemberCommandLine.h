#pragma once

// The command line of the member commands: "COMMAND SUBCOMMAND [operands]
// [options]", checked against a table of what each subcommand takes.

#include "cli/MemberSession.h"

#include <optional>
#include <string>
#include <vector>

namespace pelorin::cli {

struct MemberCommandLine {
    MemberOptions options;
    std::string command;    // account, interest, markets
    std::string subcommand; // join, login, list, ...
    std::vector<std::string> operands;
    std::optional<std::string> name;    // --name (UTF-8)
    std::optional<std::string> keyword; // --keyword (UTF-8)
    bool all = false;                   // --all
};

struct ParsedMemberLine {
    MemberCommandLine line;
    std::string error; // empty when understood
};

ParsedMemberLine ParseMemberCommandLine(const std::vector<std::string>& args,
                                        const char* envWebHost);

} // namespace pelorin::cli
