/*
 * Parses member command lines of the form "COMMAND SUBCOMMAND [operands] [options]" against a
 * table of rules, one per command and subcommand pair. ParseMemberCommandLine finds the rule for
 * the first two arguments and refuses a password given as an argument. It then registers the
 * common member options plus only the options that rule allows, and lets the parser leave
 * everything else as operands. Last it checks the rule's counts and requirements, keeping only the
 * first error in the result's error string.
 */
#include "cli/MemberCommandLine.h"

#include "cli/CliParse.h"

namespace pelorin::cli {

namespace {

// What a subcommand takes.
struct SubcommandRule {
    const char* command;
    const char* subcommand;
    // Inclusive bounds on the number of operands; with --all the minimum is waived.
    std::size_t minOperands;
    std::size_t maxOperands;
    bool name;         // --name allowed
    bool nameRequired; //   and needed
    bool keyword;      // --keyword allowed
    bool all;          // --all allowed (instead of operands)
    // Placeholder used only in error messages, e.g. "interest add needs LINKID".
    const char* operandName;
};

// Maximum for subcommands that take a list of operands, in effect no limit.
constexpr std::size_t kMany = 100000;

// FindRule returns the first match, so each command and subcommand pair must appear only once.
constexpr SubcommandRule kRules[] = {
    {"account", "join", 0, 0, true, true, false, false, ""},
    {"account", "login", 0, 0, false, false, false, false, ""},
    {"account", "edit", 0, 0, true, false, false, false, ""},
    {"interest", "list", 0, 0, false, false, false, false, ""},
    {"interest", "add", 1, 1, false, false, true, false, "LINKID"},
    {"interest", "delete", 1, kMany, false, false, false, true, "LINKID"},
    {"markets", "list", 0, 0, false, false, false, false, ""},
    {"markets", "assign", 1, 1, false, false, false, false, "MARKETID"},
    {"markets", "exclude", 1, 1, false, false, false, false, "MARKETID"},
    {"markets", "remove", 1, kMany, false, false, false, false, "MARKETID"},
};

const SubcommandRule* FindRule(const std::string& command, const std::string& subcommand) {
    for (const auto& r : kRules)
        if (command == r.command && subcommand == r.subcommand)
            return &r;
    return nullptr;
}

// Joins a command's subcommands with "|" in table order, e.g. "list|add|delete" for interest; an
// unknown command gives an empty string.
std::string Subcommands(const std::string& command) {
    std::string list;
    for (const auto& r : kRules)
        if (command == r.command)
            list += (list.empty() ? "" : "|") + std::string(r.subcommand);
    return list;
}

} // namespace

bool IsMemberCommand(const std::string& name) {
    return name == "account" || name == "interest" || name == "markets";
}

ParsedMemberLine ParseMemberCommandLine(const std::vector<std::string>& args,
                                        const char* envWebHost) {
    ParsedMemberLine p;
    MemberCommandLine& l = p.line;
    l.options = DefaultMemberOptions(envWebHost);
    l.command = args.empty() ? std::string() : args[0];
    // A missing or unknown subcommand gives "X needs one of ..."; for an unknown command that list
    // is empty.
    if (args.size() < 2 || !FindRule(l.command, args[1])) {
        p.error = l.command + " needs one of " + Subcommands(l.command);
        return p;
    }
    l.subcommand = args[1];
    const SubcommandRule& rule = *FindRule(l.command, l.subcommand);
    // Runs on the whole of args before any option parsing.
    if (p.error = PasswordArgumentError(args); !p.error.empty())
        return p;
    CLI::App command;
    DescribeMemberOptions(command, l.options, KeepFirst(p.error));
    if (rule.name)
        AddTextOption(command, "--name", [&l](const std::string& v) { l.name = v; });
    if (rule.keyword)
        AddTextOption(command, "--keyword", [&l](const std::string& v) { l.keyword = v; });
    if (rule.all)
        command.add_flag("--all", l.all);
    std::vector<std::string> rest;
    // Parsing starts at index 2, past the command and the subcommand.
    if (std::string parsed = ParseArguments(command, args, 2, rest); !parsed.empty())
        p.error = parsed;
    // A leftover argument starting with "--" is an option this subcommand did not register; any
    // other is an operand. The loop stops at the first error.
    for (const std::string& a : rest) {
        if (!p.error.empty())
            break;
        if (a.starts_with("--"))
            p.error = "unknown option '" + a + "' for " + l.command + " " + l.subcommand;
        else
            l.operands.push_back(a);
    }
    if (!p.error.empty())
        return p;
    const std::string what = l.command + " " + l.subcommand;
    // Only the first failing check applies, in this order: required --name, --all together with
    // operands, too few operands without --all, too many operands, and missing --email. For
    // "markets assign 3 4" the too-many check names the first extra operand: "unexpected argument
    // '4'".
    if (rule.nameRequired && !l.name)
        p.error = what + " needs --name NAME";
    else if (l.all && !l.operands.empty())
        p.error = what + " takes " + rule.operandName + "... or --all, not both";
    else if (!l.all && l.operands.size() < rule.minOperands)
        p.error = what + " needs " + rule.operandName + (rule.all ? "... or --all" : "");
    else if (l.operands.size() > rule.maxOperands)
        p.error = "unexpected argument '" + l.operands[rule.maxOperands] + "'";
    else if (l.options.email.empty())
        p.error = what + " needs --email E";
    return p;
}

} // namespace pelorin::cli
