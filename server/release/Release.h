#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelorind {

// One file published for the smart update.
struct ReleaseEntry {
    std::string action; // "N" (must exist at version) or "D" (delete)
    std::string file;   // name in the program folder, no "_" and no blank
    std::string version;
};

// The files of the release folder: every regular file except versions.txt,
// at the version versions.txt gives ("Pelorin.exe 1.0.0.1506"; "D name" asks
// for a deletion), else defaultVersion. Names that the list cannot carry
// (with "_", a blank or a control byte) are skipped. A missing folder is an
// empty release.
std::vector<ReleaseEntry> ScanRelease(const std::filesystem::path& dir,
                                      const std::string& defaultVersion);

// plicf.lst: "N name_version.icf" or "D name_version.icf" lines, CR LF.
std::string FormatFileList(const std::vector<ReleaseEntry>& entries);

// The entry an .icf name ("Pelorin.exe_1.0.0.1506.icf") stands for.
std::optional<ReleaseEntry> FindIcf(const std::vector<ReleaseEntry>& entries,
                                    const std::string& icfName);

// One zlib stream of the bytes (deflate, zlib header, 15-bit window).
std::string ZlibCompress(const std::string& bytes);

// The published version of the main program, if the release has it.
std::optional<std::string> MainProgramVersion(const std::vector<ReleaseEntry>& entries);

} // namespace pelorind
