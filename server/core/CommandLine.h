#pragma once

#include "server/core/ServerConfig.h"

#include <string>
#include <vector>

namespace pelorind {

struct CommandLine {
    enum class Action { Serve, Seed, Help };
    Action action = Action::Serve;
    ServerConfig config;
    std::string error; // not empty when the arguments are unusable
};

// pelorind [seed] [--data DIR] [--listen ADDR] [--port N] [--http-port N]
//          [--feed-rate N] [--seed N] [--listings N] [--markets N] ...
// args excludes the program name. Pure: the default data folder comes from
// the given environment values.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& xdgDataHome,
                             const std::string& home);

std::string UsageText();

} // namespace pelorind
