/*
 * Turns the program's arguments into a CommandLine. Describe builds a CLI11 option for each entry
 * of the ServerOptions table, and each option writes straight into a ServerConfig through that
 * entry's setter. ParseCommandLine first parses the arguments into a scratch config to catch
 * errors, help, version and the --config path. It then parses each of the file's keys into the
 * real config, then the arguments again so they win over the file. Settings still empty after that
 * (data folder, release folder, public host) are derived, and UsageText renders the same
 * description as help without parsing anything.
 */
#include "server/core/CommandLine.h"

#include "pelorin/version.h"
#include "server/core/ConfigFile.h"
#include "server/core/ServerOptions.h"
#include "server/store/StorageBackend.h"

#include <CLI/CLI.hpp>

namespace pelorind {
namespace {

// CLI11 reads an empty returned string as a pass and any other text as the error, so a given but
// empty value such as --data= is rejected.
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("needs a value") : std::string(); },
    "", "not empty");

// What the command line says beside the options of ServerConfig.
struct Extras {
    // Set from whether the seed subcommand was parsed, not by an option.
    bool seed = false;
    std::string configFile;
    bool checkConfig = false;
};

// The whole command line of a normal start; the options write into config.
CLI::App* Describe(CLI::App& app, ServerConfig& config, Extras& extras) {
    app.name("pelorind");
    app.description("The service's TCP server and web host.");
    app.set_version_flag("--version", PELORIN_VERSION);
    // A repeated option keeps its last value (--port 1 --port 2 gives 2) instead of being an
    // error.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.get_formatter()->column_width(36);
    // fallthrough lets options written after seed, as in pelorind seed --data DIR, still reach the
    // main app's options.
    CLI::App* seed =
        app.add_subcommand("seed", "write the sample world into an empty data folder and exit")
            ->fallthrough();
    for (const ServerOption& o : ServerOptions()) {
        const std::string flag = std::string("--") + o.name;
        if (o.kind == ServerOption::Kind::Number) {
            // config is captured by reference, so the callback writes the parsed value into
            // whichever config Describe was given, during parse and after the range check.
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
            // An option's own check runs in addition to kNotEmpty; it returns an error text, empty
            // meaning the value is accepted.
            if (o.check != nullptr)
                option->check(CLI::Validator(
                    [check = o.check](std::string& value) { return check(value); }, "", ""));
        }
    }
    app.add_option("--config", extras.configFile,
                   "read the options from FILE (TOML, keys named as the options without\n"
                   "their --); the command line wins over the file")
        ->type_name("FILE")
        ->check(kNotEmpty);
    app.add_flag("--check-config", extras.checkConfig,
                 "print the effective configuration, passwords masked, and exit");
    app.footer("Other commands:\n"
               "  pelorind publish DIR [--version V] [--signing-key FILE] FILE...\n"
               "      write a signed smart-update release into DIR (see publish --help)\n"
               "  pelorind markets add NAME [--rank N] | token NAME [--revoke] [--data DIR]\n"
               "      add a market that pushes listings, give or revoke its tokens\n"
               "  pelorind sources [--data DIR | --database D]\n"
               "      the health of every market feed\n"
               "Exit status: 0 stopped normally, 1 the service could not start, 2 bad\n"
               "command line.");
    // Returned so Parse can ask, after parsing, whether seed appeared.
    return seed;
}

std::string ErrorText(const CLI::Error& e) {
    std::string text = e.what();
    // One trailing newline is dropped so the text can take a file and line prefix and print as one
    // line.
    if (text.ends_with("\n"))
        text.pop_back();
    return text;
}

// Parses args into config; false with cl.action or cl.error set when the
// run goes no further.
bool Parse(const std::vector<std::string>& args, ServerConfig& config, Extras& extras,
           CommandLine& cl) {
    CLI::App app;
    const CLI::App* seed = Describe(app, config, extras);
    try {
        // CLI11's vector overload takes its arguments from the back, so they are passed reversed
        // to keep their order.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
        extras.seed = seed->parsed();
    } catch (const CLI::CallForHelp&) {
        // Help and version arrive as exceptions; they stop the run without setting error.
        cl.action = CommandLine::Action::Help;
        return false;
    } catch (const CLI::CallForVersion&) {
        cl.action = CommandLine::Action::Version;
        return false;
    } catch (const CLI::Error& e) {
        cl.error = ErrorText(e);
        return false;
    }
    return true;
}

} // namespace

std::string UsageText() {
    CLI::App app;
    ServerConfig config;
    Extras extras;
    // The config and extras exist only so the option callbacks have something to point at; nothing
    // is parsed.
    Describe(app, config, extras);
    return app.help();
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& xdgDataHome,
                             const std::string& home) {
    CommandLine cl;
    ServerConfig& c = cl.config;
    // Which file, if any: its values come first, the command line over them.
    Extras extras;
    // The first pass goes into scratch so command-line values do not reach the config before the
    // file's, which they must override.
    ServerConfig scratch;
    if (!Parse(args, scratch, extras, cl))
        return cl;
    if (!extras.configFile.empty()) {
        std::vector<ConfigEntry> entries;
        if (!ReadConfigFile(extras.configFile, entries, cl.error))
            return cl;
        for (const ConfigEntry& entry : entries) {
            Extras ignored;
            // Each key is parsed alone as a flag and value pair, so the command line's validators
            // apply; extras from the file are discarded.
            if (!Parse({entry.flag, entry.value}, c, ignored, cl)) {
                cl.error = extras.configFile + ":" + std::to_string(entry.line) + ": " + cl.error;
                return cl;
            }
        }
    }
    // This pass writes over the file's values; its result is not checked, because the first pass
    // over the same arguments got here only by succeeding.
    Parse(args, c, extras, cl);
    if (extras.seed)
        cl.action = CommandLine::Action::Seed;
    // Set after seed, so --check-config wins when both are given.
    if (extras.checkConfig)
        cl.action = CommandLine::Action::CheckConfig;
    // With XDG_DATA_HOME=/x the folder is /x/pelorin/pelorind; with only HOME=/h it is
    // /h/.local/share/pelorin/pelorind; with neither, ./pelorin/pelorind.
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
        // A wildcard listen address names no reachable host, so loopback is used; any other
        // address is taken as it is.
        c.publicHost = (c.listenAddress == "0.0.0.0" || c.listenAddress == "::")
                           ? std::string("127.0.0.1")
                           : c.listenAddress;
    }
    return cl;
}

} // namespace pelorind
