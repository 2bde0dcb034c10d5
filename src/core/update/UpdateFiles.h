#pragma once

// File steps of the update run, on paths of the program folder.

#include <filesystem>
#include <string>

namespace pelorin::update {

// Inflates the one zlib stream (zlib header, 15-bit window) in source into
// target (created or truncated, then flushed to the disk) and gives the
// SHA-256 of the inflated bytes in lower-case hex. False with error set when
// a file cannot be read or written (a full disk too) or the stream is
// corrupt, cut short or followed by other bytes; target may then hold part
// of the output.
bool InflateUpdateFile(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::string& sha256Hex, std::string& error);

// SHA-256 of a file's bytes in lower-case hex; empty when it cannot be read.
std::string Sha256OfFile(const std::filesystem::path& path);

// When the file exists: makes it writable and deletes it. Errors are quiet.
void DeleteLocalFile(const std::filesystem::path& path);

} // namespace pelorin::update
