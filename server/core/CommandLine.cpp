#include "server/core/CommandLine.h"

#include "server/core/ServerOptions.h"
#include "server/store/StorageBackend.h"

#include <CLI/CLI.hpp>

namespace pelorind {
namespace {

const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("needs a value") : std::string(); },
    "", "not empty");

const CLI::Validator kDatabase(
    [](std::string& value) {
        std::string error;
        StorageLocation::Parse(value, "", error);
        return error;
    },
    "", "database");

// The whole command line of a normal start; the options write into config.
void Describe(CLI::App& app, ServerConfig& config, CLI::App*& seed) {
    app.name("pelorind");
    app.description("The service's TCP server and web host.");
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.get_formatter()->column_width(36);
    seed = app.add_subcommand("seed", "write the sample world into an empty data folder and exit")
               ->fallthrough();
    for (const ServerOption& o : ServerOptions()) {
        const std::string flag = std::string("--") + o.name;
        if (o.kind == ServerOption::Kind::Number) {
            app.add_option_function<long long>(
                   flag, [&config, set = o.setNumber](long long v) { set(config, v); }, o.help)
                ->type_name("N")
                ->check(CLI::Range(o.low, o.high));
        } else {
            auto* option =
                app.add_option_function<std::string>(
                       flag, [&config, set = o.setText](const std::string& v) { set(config, v); },
                       o.help)
                    ->type_name(flag == "--data" || flag == "--release" || flag == "--sources"
                                    ? "DIR"
                                    : "TEXT")
                    ->check(kNotEmpty);
            if (o.secret)
                option->check(kDatabase);
        }
    }
    app.footer("Other commands:\n"
               "  pelorind publish DIR [--version V] [--signing-key FILE] FILE...\n"
               "      write a signed smart-update release into DIR (see publish --help)\n"
               "  pelorind markets add NAME [--rank N] | token NAME [--revoke] [--data DIR]\n"
               "      add a market that pushes listings, give or revoke its tokens\n"
               "  pelorind sources [--data DIR | --database D]\n"
               "      the health of every market feed\n"
               "Exit status: 0 stopped normally, 1 the service could not start, 2 bad\n"
               "command line.");
}

// CLI11's messages name the option; ours start with it alone.
std::string ErrorText(const CLI::Error& e) {
    std::string text = e.what();
    if (text.ends_with("\n"))
        text.pop_back();
    return text;
}

} // namespace

std::string UsageText() {
    CLI::App app;
    ServerConfig config;
    CLI::App* seed = nullptr;
    Describe(app, config, seed);
    return app.help();
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& xdgDataHome,
                             const std::string& home) {
    CommandLine cl;
    ServerConfig& c = cl.config;
    CLI::App app;
    CLI::App* seed = nullptr;
    Describe(app, c, seed);
    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        cl.action = CommandLine::Action::Help;
        return cl;
    } catch (const CLI::Error& e) {
        cl.error = ErrorText(e);
        return cl;
    }
    if (seed->parsed())
        cl.action = CommandLine::Action::Seed;
    if (c.dataDir.empty()) {
        const std::filesystem::path base = !xdgDataHome.empty() ? std::filesystem::path(xdgDataHome)
                                           : !home.empty()
                                               ? std::filesystem::path(home) / ".local" / "share"
                                               : std::filesystem::path(".");
        c.dataDir = base / "pelorin" / "pelorind";
    }
    if (c.releaseDir.empty()) {
        c.releaseDir = c.dataDir / "release";
    }
    if (c.publicHost.empty()) {
        c.publicHost = (c.listenAddress == "0.0.0.0" || c.listenAddress == "::")
                           ? std::string("127.0.0.1")
                           : c.listenAddress;
    }
    return cl;
}

} // namespace pelorind
