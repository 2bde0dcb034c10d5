/*
 * Command-line entry points that work on the store without running the server: adding a market,
 * issuing or revoking its push tokens, and printing the health of every feed. Parse takes the verb
 * and the name first and lets CLI11 take the verb's own option. It passes what is left to the
 * server's command-line parser, so the database is found as the server would find it. OpenStore
 * then prepares that database and adds the ingestion tables before either command touches it. Bad
 * arguments give exit status 2, storage failures 1, and an unknown market 3.
 */
#include "server/ingest/MarketsCommand.h"

#include "core/common/Cp949.h"
#include "server/core/CommandLine.h"
#include "server/core/ServerContext.h"
#include "server/ingest/MarketAccess.h"
#include "server/ingest/SourceHealth.h"
#include "server/store/Database.h"
#include "server/store/Schema.h"
#include "server/world/Storage.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace pelorind::ingest {
namespace {

// Measured in code page 949 bytes after conversion, not in UTF-8 bytes or characters.
constexpr std::size_t kMaxMarketNameBytes = 60;

std::string Env(const char* name) {
    // An unset variable reads as empty.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct MarketsArgs {
    std::string verb;
    std::string name; // code page 949
    int grade = 4;
    bool revoke = false;
    CommandLine server;
    std::string error;
};

MarketsArgs Parse(const std::vector<std::string>& args) {
    MarketsArgs a;
    // The verb must come first and the name second; options may only follow them.
    if (args.size() < 2 || (args[0] != "add" && args[0] != "token")) {
        a.error = "markets needs add or token and a market name";
        return a;
    }
    a.verb = args[0];
    // The name is converted here, so the length check and the look-ups work on the bytes as
    // stored.
    a.name = pelorin::Utf8ToCp949(args[1]);
    // A name starting with -- would be an option standing where the name belongs, as in markets
    // add --rank 2.
    if (a.name.empty() || a.name.size() > kMaxMarketNameBytes || a.name.starts_with("--")) {
        a.error = "a market name is 1 to " + std::to_string(kMaxMarketNameBytes) + " bytes";
        return a;
    }
    // The verb's own option; the rest is the server's command line.
    CLI::App app;
    app.allow_extras();
    // With no help flag, --help is left over for the server's parser.
    app.set_help_flag();
    if (a.verb == "add")
        app.add_option_function<std::string>("--rank",
                                             [&a](const std::string& v) {
                                                 // Exactly one digit from 1 to 4; --rank 12 or --rank
                                                 // x sets an error. When --rank is given twice, the
                                                 // last one is used.
                                                 if (v.size() != 1 || v[0] < '1' || v[0] > '4')
                                                     a.error = "--rank is 1 (top 15 %) to 4";
                                                 else
                                                     a.grade = v[0] - '0';
                                             })
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    else
        app.add_flag("--revoke", a.revoke);
    try {
        // CLI11 parses a vector given in reverse order; this one holds everything after the verb
        // and name, last argument first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend() - 2));
    } catch (const CLI::ArgumentMismatch&) {
        // Raised, for example, when --rank comes without a value, so it gets the same message as a
        // bad value.
        a.error = "--rank is 1 (top 15 %) to 4";
    } catch (const CLI::Error& e) {
        a.error = e.what();
    }
    if (!a.error.empty())
        return a;
    // Everything CLI11 did not take, such as --data DIR, is the server's command line.
    const std::vector<std::string> rest = app.remaining();
    a.server = ParseCommandLine(rest, Env("XDG_DATA_HOME"), Env("HOME"));
    if (!a.server.error.empty()) {
        a.error = a.server.error;
    }
    return a;
}

// The database of a server's command line, prepared as the server would
// prepare it (a new one gets the sample world, whose category tree every
// listing needs), with the ingestion tables.
struct OpenStore {
    explicit OpenStore(const ServerConfig& config) : context(config) {
        // The ingestion tables are added only to a database that PrepareStorage has prepared; a
        // failure there throws and becomes exit status 1.
        if (!PrepareStorage(context)) {
            throw std::runtime_error("the database cannot be prepared");
        }
        auto db = context.Db();
        MigrateIngestSchema(*db);
    }
    ServerContext context;
};

} // namespace

int RunSourcesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The whole argument list is the server's command line; sources has no options of its own.
    const CommandLine cl = ParseCommandLine(args, Env("XDG_DATA_HOME"), Env("HOME"));
    if (!cl.error.empty()) {
        err << "pelorind: " << cl.error << "\n";
        return 2;
    }
    try {
        OpenStore store(cl.config);
        const std::int64_t now = store.context.Now();
        auto db = store.context.Db();
        // One line per stored record, each formatted against the same clock reading.
        for (const SourceHealth& health : LoadSourceHealth(*db)) {
            out << FormatSourceHealth(health, now) << "\n";
        }
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        err << "pelorind: " << e.what() << std::endl;
        return 1;
    }
}

const char* MarketsUsageText() {
    return "usage: pelorind markets add NAME [--rank N] [--data DIR | --database D]\n"
           "       pelorind markets token NAME [--revoke] [--data DIR | --database D]\n";
}

int RunMarketsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const MarketsArgs a = Parse(args);
    if (!a.error.empty()) {
        err << "pelorind: " << a.error << "\n" << MarketsUsageText();
        return 2;
    }
    try {
        OpenStore store(a.server.config);
        ServerContext& context = store.context;
        auto db = context.Db();
        // The name is converted back to UTF-8 only for the messages.
        const std::string shown = pelorin::Cp949ToUtf8(a.name);
        if (a.verb == "add") {
            // A name that already exists also exits 0; it is reported as existing, and its grade
            // is left as it was.
            const MarketAdded added = AddMarket(*db, a.name, a.grade);
            out << "market " << added.id << " " << shown
                << (added.created ? " added" : " exists already") << std::endl;
            return 0;
        }
        // A token needs the market to exist already; it is not created here.
        const auto market = FindMarket(*db, a.name);
        if (!market) {
            err << "pelorind: no market named " << shown << std::endl;
            return 3;
        }
        // --revoke revokes tokens and issues none; without it a new token is printed and earlier
        // ones stay live.
        if (a.revoke) {
            out << "revoked " << RevokeTokens(*db, *market, context.Now()) << " token(s) of "
                << shown << std::endl;
            return 0;
        }
        out << IssueToken(*db, *market, context.Now()) << std::endl;
        return 0;
    } catch (const std::exception& e) {
        err << "pelorind: " << e.what() << std::endl;
        return 1;
    }
}

} // namespace pelorind::ingest
