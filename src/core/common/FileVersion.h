#pragma once

#include <filesystem>
#include <string>

namespace pelorin {

// Name of the ELF section the build fills with the program's version.
inline constexpr const char* kVersionSectionName = ".pelorin.version";

// The version stamped into a program file of ours; empty when the file has no
// stamp, is not a program file or cannot be read. Reads only the headers and
// the stamp, with every offset checked against the file's size, so a cut or
// hostile file gives an empty answer. Versions are compared as exact strings
// by the callers.
std::string ReadFileVersionStamp(const std::filesystem::path& path);

} // namespace pelorin
