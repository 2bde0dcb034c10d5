#pragma once

#include "server/core/ServerConfig.h"

#include <string>
#include <vector>

namespace pelorind {

struct CommandLine {
    enum class Action { Serve, Seed, Help, Version, CheckConfig };
    Action action = Action::Serve;
    ServerConfig config;
    std::string error; // not empty when the arguments are unusable
};

// pelorind [seed] [--config FILE] [--check-config] [--data DIR] [--port N] ...
// args excludes the program name. The default data folder comes from the
// given environment values; the only file read is the one --config names,
// whose values the command line overrides.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& xdgDataHome,
                             const std::string& home);

std::string UsageText();

} // namespace pelorind
