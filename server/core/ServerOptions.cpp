/*
 * Builds the one constant table of start options, each entry pairing a name, kind, range or check,
 * and help line with plain function pointers that write or show one ServerConfig field. The Number
 * and Text templates take that field as a pointer-to-member template argument. Their lambdas can
 * therefore capture nothing and convert to the function-pointer members of ServerOption.
 * ServerOptions exposes the table as a span, MaintenanceNamed turns a checked maintenance value
 * into the enum, and ShownValue masks passwords in secret values before an operator sees them.
 */
#include "server/core/ServerOptions.h"

#include "server/store/StorageBackend.h"

namespace pelorind {
namespace {

using Kind = ServerOption::Kind;

// One number field of ServerConfig: its option, range and help line.
template <auto Field>
constexpr ServerOption Number(const char* name, long long low, long long high, const char* help) {
    // Aggregate order is name, kind, low, high, secret, help; the function pointers are filled in
    // afterwards.
    ServerOption o{name, Kind::Number, low, high, false, help};
    o.setNumber = [](ServerConfig& c, long long v) {
        // The value is cast to the field's own type; low and high are stored for the caller, since
        // no range check happens here.
        c.*Field = static_cast<std::remove_reference_t<decltype(c.*Field)>>(v);
    };
    o.show = [](const ServerConfig& c) { return std::to_string(c.*Field); };
    return o;
}

// One text or path field of ServerConfig.
std::string CheckDatabase(const std::string& value) {
    std::string error;
    // The parsed location is discarded: only the error text matters, and an empty one means the
    // value is accepted.
    StorageLocation::Parse(value, "", error);
    return error;
}

// Only the three exact, case-sensitive words pass; any other value gets the explanatory error.
std::string CheckMaintenance(const std::string& value) {
    return value == "off" || value == "daily" || value == "other"
               ? std::string()
               : std::string("takes off, daily or other");
}

template <auto Field>
constexpr ServerOption Text(const char* name, const char* help, bool secret = false,
                            std::string (*check)(const std::string&) = nullptr) {
    ServerOption o{name, Kind::Text, 0, 0, secret, help};
    o.check = check;
    o.setText = [](ServerConfig& c, const std::string& v) { c.*Field = v; };
    o.show = [](const ServerConfig& c) -> std::string {
        // Path fields are shown through string(); every other text field is already a std::string
        // and is returned as it is.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(c.*Field)>,
                                     std::filesystem::path>)
            return (c.*Field).string();
        else
            return c.*Field;
    };
    return o;
}

// Only database and search-database are marked secret, so ShownValue masks only those two.
const ServerOption kOptions[] = {
    Text<&ServerConfig::dataDir>("data", "data folder (pelorind.db, release/)"),
    Text<&ServerConfig::database>("database",
                                  "sqlite:PATH or postgresql://... (default DATA/pelorind.db)",
                                  true, CheckDatabase),
    Text<&ServerConfig::searchDatabase>("search-database",
                                        "a read-only postgresql://... replica for searches", true,
                                        CheckDatabase),
    Text<&ServerConfig::listenAddress>("listen", "address to listen on (default 127.0.0.1)"),
    Number<&ServerConfig::tcpPort>("port", 0, 65535,
                                   "TCP port (default 50147; 0 picks a free one)"),
    Number<&ServerConfig::httpPort>("http-port", -1, 65535,
                                    "web host port (default 8080; 0 picks one, -1 disables it)"),
    Number<&ServerConfig::feedRate>("feed-rate", 0, 600000, "new sample listings per minute"),
    Number<&ServerConfig::seed>("seed", 0, 1LL << 62, "sample world seed"),
    Number<&ServerConfig::listings>("listings", 0, 10000000, "sample world size in listings"),
    Number<&ServerConfig::markets>("markets", 1, 9999, "sample world markets"),
    Text<&ServerConfig::releaseDir>("release", "smart-update files (default DATA/release)"),
    Text<&ServerConfig::publicHost>("public-host", "host written to server.txt"),
    Number<&ServerConfig::handlerThreads>("threads", 1, 256, "request handler threads"),
    Text<&ServerConfig::minimumVersion>("min-version", "oldest client version served"),
    Number<&ServerConfig::pageSize>("page-size", 1, 10000, "rows per search reply frame"),
    Number<&ServerConfig::maxResults>("max-results", 1, 1000000, "rows per search"),
    Number<&ServerConfig::searchCacheMb>("search-cache-mb", 0, 65536,
                                         "MiB of popular search replies kept (0: none)"),
    Number<&ServerConfig::searchCacheSeconds>("search-cache-seconds", 1, 86400,
                                              "seconds a kept search reply lives at most"),
    Number<&ServerConfig::idleTimeoutMs>("idle-timeout-ms", 100, 86400000,
                                         "idle time between requests before a close"),
    Number<&ServerConfig::frameTimeoutMs>("frame-timeout-ms", 100, 86400000,
                                          "time to finish a request frame"),
    Number<&ServerConfig::dailyMaintenanceHour>("daily-maintenance-hour", -1, 23,
                                                "Korean-time hour of the daily maintenance"),
    Number<&ServerConfig::maxConnections>("max-connections", 1, 1000000, "connections at most"),
    Number<&ServerConfig::maxConnectionsPerAddress>("max-connections-per-address", 1, 1000000,
                                                    "connections from one address at most"),
    Number<&ServerConfig::maxRequestBytes>("max-request-bytes", 4096, 16 * 1024 * 1024,
                                           "request frames above this close the connection"),
    Text<&ServerConfig::sourcesDir>("sources", "market feeds described by DIR/*.toml"),
    Text<&ServerConfig::maintenance>("maintenance", "off, daily or other: the maintenance switch",
                                     false, CheckMaintenance),
};

} // namespace

std::span<const ServerOption> ServerOptions() {
    return kOptions;
}

// Any name other than daily or other, including a typo, yields Off, so the value should pass
// CheckMaintenance first.
Maintenance MaintenanceNamed(const std::string& name) {
    return name == "daily"   ? Maintenance::Daily
           : name == "other" ? Maintenance::Other
                             : Maintenance::Off;
}

std::string ShownValue(const ServerOption& option, const std::string& value) {
    // Non-secret values and empty ones are shown unchanged, without being parsed.
    if (!option.secret || value.empty())
        return value;
    std::string error;
    // The parse error is ignored; whatever Describe gives is what gets masked.
    std::string shown = StorageLocation::Parse(value, "", error).Describe();
    // libpq also takes the password as a parameter: ...?password=secret&...
    for (auto at = shown.find("password="); at != std::string::npos;
         at = shown.find("password=", at)) {
        // This skips the 9 characters of "password=", so at points to the first character of the
        // value.
        at += 9;
        // The value up to the next '&' becomes "***". For example,
        // "?password=secret&sslmode=require" turns into "?password=***&sslmode=require". With no
        // '&' after it, find gives npos, and replace cuts to the end of the string.
        shown.replace(at, shown.find('&', at) - at, "***");
    }
    return shown;
}

} // namespace pelorind
