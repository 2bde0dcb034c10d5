#include "cli/MemberCommandLine.h"

namespace pelorin::cli {

namespace {

// What a subcommand takes.
struct SubcommandRule {
    const char* command;
    const char* subcommand;
    std::size_t minOperands;
    std::size_t maxOperands;
    bool name;         // --name allowed
    bool nameRequired; //   and needed
    bool keyword;      // --keyword allowed
    bool all;          // --all allowed (instead of operands)
    const char* operandName;
};

constexpr std::size_t kMany = 100000;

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
    if (args.size() < 2 || !FindRule(l.command, args[1])) {
        p.error = l.command + " needs one of " + Subcommands(l.command);
        return p;
    }
    l.subcommand = args[1];
    const SubcommandRule& rule = *FindRule(l.command, l.subcommand);
    for (std::size_t i = 2; i < args.size() && p.error.empty(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                p.error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (TakeMemberOption(args, i, l.options, p.error) != OptionTake::NotMine) {
            // --email, --json, --web-host, --server
        } else if (a == "--name" && rule.name) {
            l.name = value();
        } else if (a == "--keyword" && rule.keyword) {
            l.keyword = value();
        } else if (a == "--all" && rule.all) {
            l.all = true;
        } else if (a == "--password" || a.rfind("--password=", 0) == 0) {
            p.error = "passwords are never taken from the command line: set PELORIN_PASSWORD or "
                      "type it when asked";
        } else if (a.rfind("--", 0) == 0) {
            p.error = "unknown option '" + a + "' for " + l.command + " " + l.subcommand;
        } else {
            l.operands.push_back(a);
        }
    }
    if (!p.error.empty())
        return p;
    const std::string what = l.command + " " + l.subcommand;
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
