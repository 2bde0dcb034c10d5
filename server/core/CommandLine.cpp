#include "server/core/CommandLine.h"

#include "server/store/StorageBackend.h"

#include <charconv>
#include <functional>
#include <map>

namespace pelorind {
namespace {

bool ParseInt(const std::string& text, long long low, long long high, long long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= low && out <= high;
}

} // namespace

std::string UsageText() {
    return "usage: pelorind [seed] [--data DIR] [--database sqlite:PATH|postgresql://...]\n"
           "                [--search-database postgresql://...]\n"
           "                [--listen ADDR] [--port N] [--http-port N]\n"
           "                [--feed-rate N] [--seed N] [--listings N] [--markets N]\n"
           "                [--release DIR] [--public-host HOST] [--threads N]\n"
           "                [--min-version V] [--page-size N] [--max-results N]\n"
           "                [--idle-timeout-ms N] [--frame-timeout-ms N]\n"
           "                [--daily-maintenance-hour H] [--max-connections N]\n"
           "                [--max-connections-per-address N] [--sources DIR]\n"
           "       pelorind publish DIR [--version V] [--signing-key FILE] FILE...\n"
           "       pelorind markets add NAME [--rank N] | token NAME [--revoke] [--data DIR]\n"
           "       pelorind sources [--data DIR | --database D]\n"
           "  seed          write the sample world into an empty data folder and exit\n"
           "  --port 0      and --http-port 0 pick free ports; --http-port -1 disables HTTP\n"
           "  publish       write a signed smart-update release into DIR (see publish --help)\n"
           "  --sources DIR fetch the market feeds described by DIR/*.toml\n"
           "  markets       add a market that pushes listings, give or revoke its tokens\n"
           "  sources       the health of every market feed\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& xdgDataHome,
                             const std::string& home) {
    CommandLine cl;
    ServerConfig& c = cl.config;
    using IntSetter = std::function<void(long long)>;
    struct IntOption {
        long long low;
        long long high;
        IntSetter set;
    };
    const std::map<std::string, IntOption> ints = {
        {"--port", {0, 65535, [&](long long v) { c.tcpPort = static_cast<int>(v); }}},
        {"--http-port", {-1, 65535, [&](long long v) { c.httpPort = static_cast<int>(v); }}},
        {"--feed-rate", {0, 600000, [&](long long v) { c.feedRate = static_cast<int>(v); }}},
        {"--seed", {0, (1LL << 62), [&](long long v) { c.seed = static_cast<std::uint64_t>(v); }}},
        {"--listings", {0, 10000000, [&](long long v) { c.listings = static_cast<int>(v); }}},
        {"--markets", {1, 9999, [&](long long v) { c.markets = static_cast<int>(v); }}},
        {"--threads", {1, 256, [&](long long v) { c.handlerThreads = static_cast<int>(v); }}},
        {"--page-size", {1, 10000, [&](long long v) { c.pageSize = static_cast<int>(v); }}},
        {"--max-results", {1, 1000000, [&](long long v) { c.maxResults = static_cast<int>(v); }}},
        {"--idle-timeout-ms",
         {100, 86400000, [&](long long v) { c.idleTimeoutMs = static_cast<int>(v); }}},
        {"--max-connections",
         {1, 1000000, [&](long long v) { c.maxConnections = static_cast<int>(v); }}},
        {"--max-connections-per-address",
         {1, 1000000, [&](long long v) { c.maxConnectionsPerAddress = static_cast<int>(v); }}},
        {"--daily-maintenance-hour",
         {-1, 23, [&](long long v) { c.dailyMaintenanceHour = static_cast<int>(v); }}},
        {"--frame-timeout-ms",
         {100, 86400000, [&](long long v) { c.frameTimeoutMs = static_cast<int>(v); }}},
    };
    const std::map<std::string, std::function<void(const std::string&)>> texts = {
        {"--data", [&](const std::string& v) { c.dataDir = v; }},
        {"--database", [&](const std::string& v) { c.database = v; }},
        {"--search-database", [&](const std::string& v) { c.searchDatabase = v; }},
        {"--listen", [&](const std::string& v) { c.listenAddress = v; }},
        {"--release", [&](const std::string& v) { c.releaseDir = v; }},
        {"--sources", [&](const std::string& v) { c.sourcesDir = v; }},
        {"--public-host", [&](const std::string& v) { c.publicHost = v; }},
        {"--min-version", [&](const std::string& v) { c.minimumVersion = v; }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (i == 0 && arg == "seed") {
            cl.action = CommandLine::Action::Seed;
            continue;
        }
        const bool isInt = ints.count(arg) != 0;
        if (!isInt && texts.count(arg) == 0) {
            cl.error = "unknown argument: " + arg;
            return cl;
        }
        if (i + 1 >= args.size()) {
            cl.error = arg + " needs a value";
            return cl;
        }
        const std::string& value = args[++i];
        if (isInt) {
            const IntOption& option = ints.at(arg);
            long long v = 0;
            if (!ParseInt(value, option.low, option.high, v)) {
                cl.error = arg;
                cl.error.append(": not a number from ")
                    .append(std::to_string(option.low))
                    .append(" to ")
                    .append(std::to_string(option.high))
                    .append(": ")
                    .append(value);
                return cl;
            }
            option.set(v);
        } else if (value.empty()) {
            cl.error = arg + " needs a value";
            return cl;
        } else {
            texts.at(arg)(value);
        }
    }
    if (c.dataDir.empty()) {
        const std::filesystem::path base = !xdgDataHome.empty() ? std::filesystem::path(xdgDataHome)
                                           : !home.empty()
                                               ? std::filesystem::path(home) / ".local" / "share"
                                               : std::filesystem::path(".");
        c.dataDir = base / "pelorin" / "pelorind";
    }
    for (const std::string* database : {&c.database, &c.searchDatabase}) {
        std::string error;
        if (!database->empty()) {
            StorageLocation::Parse(*database, "", error);
        }
        if (!error.empty()) {
            cl.error = error;
            return cl;
        }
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
