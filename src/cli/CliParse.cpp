/*
 * Glue between CLI11 and the commands: the option callbacks every command shares, KeepFirst for
 * collecting the first validation reason, and ParseArguments, which runs CLI11 and turns its
 * exceptions into one-line reasons. PasswordArgumentError is a separate scan that refuses
 * passwords on the command line.
 */
#include "cli/CliParse.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace pelorin::cli {

namespace {

std::optional<int> PortNumber(std::string_view text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be digits within 1-65535: "8080" passes, while "0", "65536" and "80x"
    // give nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > 65535)
        return std::nullopt;
    return port;
}

// "--name: 1 required TEXT missing" -> "--name needs a value".
std::string MissingValue(const CLI::ArgumentMismatch& e) {
    const std::string text = e.what();
    // When the message has no ':', find gives npos and the whole message is kept.
    return text.substr(0, text.find(':')) + " needs a value";
}

} // namespace

FailWith KeepFirst(std::string& error) {
    // error is captured by reference, so the string must outlive every option callback holding
    // this FailWith and every parse that runs them.
    return [&error](std::string reason) {
        if (error.empty())
            error = std::move(reason);
    };
}

CLI::Option* AddTextOption(CLI::App& command, const std::string& flag,
                           const std::function<void(const std::string&)>& set) {
    return command.add_option_function<std::string>(flag, set)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeLast);
}

void DescribeCommonOptions(CLI::App& command, CliOptions& o, const FailWith& fail) {
    command.add_flag("--json", o.json);
    AddTextOption(command, "--web-host", [&o](const std::string& v) {
        o.webHost = v;
        while (!o.webHost.empty() && o.webHost.back() == '/')
            o.webHost.pop_back();
    });
    AddTextOption(command, "--server", [&o, fail](const std::string& v) {
        // The last colon splits host and port, so "::1:9000" gives host "::1" and port 9000; no
        // colon, a leading colon or a bad port is refused and nothing is stored.
        const auto colon = v.rfind(':');
        const auto port = colon == std::string::npos
                              ? std::nullopt
                              : PortNumber(std::string_view(v).substr(colon + 1));
        if (colon == 0 || !port)
            return fail("--server takes HOST:PORT");
        o.serverHost = v.substr(0, colon);
        o.serverPort = port;
    });
    AddTextOption(command, "--server-port", [&o, fail](const std::string& v) {
        // A bad value leaves serverPort empty before the failure is reported.
        o.serverPort = PortNumber(v);
        if (!o.serverPort)
            fail("--server-port takes a port number (1-65535)");
    });
}

void DescribeMemberOptions(CLI::App& command, MemberOptions& o, const FailWith& fail) {
    DescribeCommonOptions(command, o.common, fail);
    AddTextOption(command, "--email", [&o](const std::string& v) { o.email = v; });
}

std::string ParseArguments(CLI::App& command, const std::vector<std::string>& args,
                           std::size_t from, std::vector<std::string>& rest, bool* help) {
    // With extras allowed, unknown tokens do not throw but stay in remaining(); without a help
    // pointer the help flag is removed, so -h becomes a leftover as well.
    command.allow_extras();
    if (!help)
        command.set_help_flag();
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed;
    for (std::size_t i = args.size(); i > from; --i)
        reversed.push_back(args[i - 1]);
    try {
        command.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        if (help)
            *help = true;
        return {};
    } catch (const CLI::ArgumentMismatch& e) {
        return MissingValue(e);
    } catch (const CLI::Error& e) {
        return e.what();
    }
    // rest is filled only when the parse succeeded.
    rest = command.remaining();
    return {};
}

std::string PasswordArgumentError(const std::vector<std::string>& args) {
    // Every argument is scanned, matching both "--password" alone and "--password=VALUE".
    for (const std::string& a : args)
        if (a == "--password" || a.starts_with("--password="))
            return "passwords are never taken from the command line: set PELORIN_PASSWORD or "
                   "type it when asked";
    return {};
}

} // namespace pelorin::cli
