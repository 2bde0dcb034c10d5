#pragma once

#include "server/core/Limits.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace pelorind {

// Everything the command line sets. Defaults are those of a normal start.
struct ServerConfig {
    std::filesystem::path dataDir;    // holds pelorind.db and release/
    std::filesystem::path releaseDir; // files published for the smart update
    std::filesystem::path sourcesDir; // one NAME.toml per market feed; empty: none
    std::string database; // --database: empty (DATA/pelorind.db), sqlite:PATH or postgresql://...
    std::string searchDatabase; // --search-database: a read-only replica for SN00; empty: none
    std::string listenAddress = "127.0.0.1";
    std::string publicHost; // host written to server.txt; listen address by default
    int tcpPort = 50147;    // 0 picks a free port
    int httpPort = 8080;    // 0 picks a free port; -1 disables the web host
    int feedRate = 0;       // new listings per minute
    std::uint64_t seed = 1; // sample world seed
    int listings = 200000;  // sample world size
    int markets = 300;
    int handlerThreads = 8;                 // fixed pool running request handlers
    int ioThreads = 2;                      // fixed pool running the sockets
    std::string minimumVersion = "1.0.0.0"; // older version prefixes get INVALID_PROTOCOL
    int dailyMaintenanceHour = -1;          // Korean-time hour of the daily maintenance; -1 none
    std::string maintenance = "off";        // the switch at start: off, daily or other
    int pageSize = 100;                     // rows per SN00 reply frame
    int maxResults = 2000;                  // rows per SN00 run
    int searchCacheMb = 64;                 // memory for whole SN00 replies kept; 0: none
    int searchCacheSeconds = 300;           // the longest a kept reply is sent again
    int idleTimeoutMs = 120000;             // between requests on a connection
    int frameTimeoutMs = 15000;             // to finish a request frame once begun
    int writeTimeoutMs = 30000;             // for a peer to take a reply
    int maxConnections = limits::kMaxConnections; // connections beyond this are closed at once
    int maxConnectionsPerAddress = limits::kMaxConnectionsPerAddress; // likewise, per address
    int maxRequestBytes =
        limits::kMaxRequestBytes; // request frames above this close the connection
};

} // namespace pelorind
