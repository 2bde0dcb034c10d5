#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace pelorind {

struct PublishRequest {
    std::filesystem::path dir;                // the release folder, created when missing
    std::vector<std::filesystem::path> files; // published under their base names
    std::vector<std::string> deletions;       // names the clients delete ("D" lines)
    std::string version;                      // for files without a stamped version (default: none)
    std::string seedHex;                      // signing key seed; the development key when empty
};

// Writes every file as one zlib stream to "<name>_<version>.icf" (version:
// the file's stamped version, else request.version; "<name>.icf" when both
// are empty), then "plicf.lst" ("N <name>_<version>.icf <sha256>" lines and
// "D <name>.icf" lines, CR LF) and its signature "plicf.lst.sig". Each file is
// written under a temporary name and renamed, the list last, so clients see
// the old release or the new one. False with error set on failure.
bool PublishRelease(const PublishRequest& request, std::string& error, std::ostream& log);

// pelorind publish DIR [--version V] [--signing-key FILE] [--delete NAME]... FILE...
// args are the words after "publish". Returns the exit status.
int RunPublish(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string PublishUsage();

} // namespace pelorind
