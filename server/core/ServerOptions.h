#pragma once

// The options of a normal start, in one table: the command line, the
// configuration file and --check-config all read it.

#include "server/core/ServerConfig.h"
#include "server/core/ServerContext.h"

#include <span>
#include <string>

namespace pelorind {

struct ServerOption {
    enum class Kind { Number, Text };
    const char* name; // without the leading "--"; also the key in pelorind.conf
    Kind kind;
    long long low = 0;   // Number: the allowed range
    long long high = 0;  //
    bool secret = false; // may hold a password: masked when shown, never world-readable
    const char* help = "";
    // Text: an error for a value the option does not take, else empty.
    std::string (*check)(const std::string&) = nullptr;
    void (*setNumber)(ServerConfig&, long long) = nullptr;
    void (*setText)(ServerConfig&, const std::string&) = nullptr;
    std::string (*show)(const ServerConfig&) = nullptr;
};

std::span<const ServerOption> ServerOptions();

// The maintenance switch a checked "maintenance" value names.
Maintenance MaintenanceNamed(const std::string& name);

// What an operator may see of a value: a password in a database URI masked.
std::string ShownValue(const ServerOption& option, const std::string& value);

} // namespace pelorind
