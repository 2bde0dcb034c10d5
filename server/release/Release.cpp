/*
 * Builds the smart-update list of a plain release folder. ScanRelease turns versions.txt and the
 * folder's regular files into entries. The other functions work on those entries: FormatFileList
 * writes them as plicf.lst text, FindIcf maps a requested .icf name back to its entry, and
 * MainProgramVersion picks out the main program's version. ZlibCompress packs a file's bytes.
 */
#include "server/release/Release.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

namespace pelorind {
namespace {

// A list line joins name and version with "_" and splits at the blank, so a name holding either
// could not be read back. Names with a slash or a control byte, and empty names, are refused too.
bool Listable(const std::string& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '_' || c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == '/';
    });
}

} // namespace

std::vector<ReleaseEntry> ScanRelease(const std::filesystem::path& dir,
                                      const std::string& defaultVersion) {
    std::vector<ReleaseEntry> entries;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        return entries;
    }
    std::map<std::string, std::string> versions;
    std::vector<std::string> deletions;
    if (std::ifstream in(dir / "versions.txt"); in) {
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string first;
            std::string second;
            words >> first >> second;
            // A "D name" line is always a deletion, so a file named D cannot get a version. A
            // later line for the same name overrides an earlier one, and any third word is
            // ignored.
            if (first == "D" && Listable(second)) {
                deletions.push_back(second);
            } else if (Listable(first) && !second.empty()) {
                versions[first] = second;
            }
        }
    }
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = item.path().filename().string();
        if (item.is_regular_file(ec) && name != "versions.txt" && Listable(name)) {
            names.push_back(name);
        }
    }
    // Sorted so the list order does not follow the directory's order. Deletions come after, in
    // versions.txt order, with duplicates kept.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        auto it = versions.find(name);
        entries.push_back({"N", name, it != versions.end() ? it->second : defaultVersion});
    }
    for (const auto& name : deletions) {
        entries.push_back({"D", name, "0"});
    }
    return entries;
}

std::string FormatFileList(const std::vector<ReleaseEntry>& entries) {
    std::string list;
    for (const auto& e : entries) {
        // For example, {N, Pelorin.exe, 1.0.0.1506} gives "N Pelorin.exe_1.0.0.1506.icf" followed
        // by CR LF.
        list += e.action + " " + e.file + "_" + e.version + ".icf\r\n";
    }
    return list;
}

std::optional<ReleaseEntry> FindIcf(const std::vector<ReleaseEntry>& entries,
                                    const std::string& icfName) {
    for (const auto& e : entries) {
        // Only "N" entries match, so a deletion's name never resolves to an entry.
        if (e.action == "N" && icfName == e.file + "_" + e.version + ".icf") {
            return e;
        }
    }
    return std::nullopt;
}

std::string ZlibCompress(const std::string& bytes) {
    // compressBound is the worst-case size, so one compress2 call is enough. The string is then
    // cut to the size compress2 reports.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    out.resize(size);
    return out;
}

std::optional<std::string> MainProgramVersion(const std::vector<ReleaseEntry>& entries) {
    for (const auto& e : entries) {
        if (e.action == "N" && (e.file == "Pelorin.exe" || e.file == "pelorin")) {
            return e.version;
        }
    }
    return std::nullopt;
}

} // namespace pelorind
