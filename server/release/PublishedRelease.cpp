/*
 * Reads a published release folder back for serving. A folder counts as published once its list
 * file is a regular file, and a file is handed out only when it is the list, the signature, or a
 * name the list gives as an "N" entry.
 */
#include "server/release/PublishedRelease.h"

#include "core/update/FileList.h"

#include <fstream>
#include <sstream>

namespace pelorind {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Only bad() counts as failure; an empty file gives an empty string, not nullopt.
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

bool IsPublishedRelease(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / kListFile, ec);
}

std::optional<std::string> PublishedFile(const std::filesystem::path& dir,
                                         const std::string& name) {
    if (!IsPublishedRelease(dir))
        return std::nullopt;
    if (name == kListFile || name == kSignatureFile)
        return ReadWholeFile(dir / name);
    // The list is read and parsed again on every request, so a newly renamed list takes effect at
    // once.
    const auto list = ReadWholeFile(dir / kListFile);
    if (!list)
        return std::nullopt;
    for (const auto& entry : pelorin::update::ParseFileList(*list))
        if (entry.Action == "N" && entry.EntryName == name &&
            pelorin::update::IsSafeFileName(entry.FileName))
            return ReadWholeFile(dir / name);
    return std::nullopt;
}

std::vector<ReleaseEntry> PublishedEntries(const std::filesystem::path& dir) {
    std::vector<ReleaseEntry> entries;
    // A missing or unreadable list gives no entries.
    if (const auto list = ReadWholeFile(dir / kListFile))
        for (const auto& entry : pelorin::update::ParseFileList(*list))
            entries.push_back({entry.Action, entry.FileName, entry.Version});
    return entries;
}

} // namespace pelorind
