#pragma once

// Command line of pelorin-cli, parsed into plain values (no I/O here).
//
//   ParsedCommandLine p = ParseCommandLine(args, getenv("PELORIN_WEB_HOST"));
//   if (!p.error.empty()) usage error

#include "core/search/SearchConditions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorin::cli {

enum class Command { Help, Search, Categories, History };

struct CliOptions {
    Command command = Command::Help;
    std::string keyword;        // UTF-8, as typed
    std::int64_t listingId = 0; // history: the listing (LinkID)
    std::optional<std::string> category1, category2;
    std::string priceFrom = "0", priceTo = "0";
    bool priceStated = false;
    bool assignedOnly = false;
    std::string memberId = "0";
    search::DetailIndexes detail = search::DefaultDetailIndexes();
    bool json = false;
    std::string webHost; // without a trailing "/"
    std::optional<std::string> serverHost;
    std::optional<int> serverPort;
};

struct ParsedCommandLine {
    CliOptions options;
    std::string error; // empty when the line was understood
};

inline constexpr const char* kDefaultWebHost = "http://127.0.0.1:8080";

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const char* envWebHost);

std::string UsageText();
// The member commands' part of the usage text (cli/MemberCommands.cpp).
std::string MemberUsageText();
// The watch command's part (cli/WatchCommand.cpp).
std::string WatchUsageText();

// Exit statuses, one per kind of failure.
enum ExitStatus : int {
    EXIT_OK = 0,
    EXIT_KEYWORD_REFUSED = 2,
    EXIT_NO_SERVER_ADDRESS = 3,
    EXIT_CATEGORIES_FAILED = 4,
    EXIT_SEARCH_STOPPED = 5,    // "검색중단 (재검색해 주세요.)"
    EXIT_MAINTENANCE = 6,       // -98, -99
    EXIT_CONNECTION_FAILED = 7, // the run ended with a transport code
    EXIT_NO_HISTORY = 14,       // history: the listing is in no item cluster
    EXIT_NOT_SUPPORTED = 15,    // history: the server does not know FC00
    EXIT_USAGE = 64,
};

} // namespace pelorin::cli
