#pragma once

// pelorind.conf: the options of a normal start as TOML keys, named as the
// long options without their "--":
//
//   data = "/var/lib/pelorin"
//   port = 50147
//   database = "postgresql://pelorin:secret@db/pelorin"
//
// A value is checked as the command line checks it; every mistake names
// its line. A file that holds a password may not be readable by everyone.

#include "server/core/ServerConfig.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pelorind {

// One key of the file as the command-line arguments it stands for.
struct ConfigEntry {
    std::string flag; // "--port"
    std::string value;
    long line = 0;
};

// False with error ("FILE:LINE: ...") when the file is missing, unreadable,
// not TOML, has a key no option has, a value of the wrong type, or a
// password while others may read it.
bool ReadConfigFile(const std::filesystem::path& file, std::vector<ConfigEntry>& entries,
                    std::string& error);

// Every option with its effective value, as pelorind.conf lines; passwords
// masked.
std::string EffectiveConfig(const ServerConfig& config);

} // namespace pelorind
