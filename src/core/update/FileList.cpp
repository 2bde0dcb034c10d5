/*
 * Turns the published file list into entries and checks the names an update may act on.
 * SplitListLines cuts the text into lines and ParseListLine splits one line into fields, deriving
 * the file name and version from field 2. ParseFileList keeps only the "N" and "D" entries. The
 * remaining helpers build a compressed file name back from its parts, recognise the main program
 * and compare the main-program version named on a page with the client's.
 */
#include "core/update/FileList.h"

#include "core/common/Text.h"

#include <algorithm>
#include <cctype>

namespace pelorin::update {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The update's own working files in the program folder.
constexpr std::string_view kWorkingFiles[] = {"icf.tmp", "down.tmp", "new", "sm"};

} // namespace

std::vector<std::string_view> SplitListLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // A final LF adds no empty line because the loop stops once text is empty. A blank line in the
    // middle is kept: "a\n\nb" gives "a", "", "b".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<TplListEntry> ParseListLine(std::string_view line) {
    line = Trim(line);
    if (line.empty())
        return std::nullopt;
    std::vector<std::string_view> fields;
    for (std::string_view rest = line;;) {
        // Two blanks in a row give an empty field, so "N  x" yields an empty field 2 and an empty
        // FileName.
        const std::size_t blank = rest.find(' ');
        fields.push_back(rest.substr(0, blank));
        if (blank == std::string_view::npos)
            break;
        rest.remove_prefix(blank + 1);
    }
    if (fields.size() < 2)
        return std::nullopt;
    TplListEntry entry;
    entry.Line = std::string(line);
    entry.Action = std::string(fields[0]);
    entry.EntryName = std::string(fields[1]);
    std::string_view name = fields[1];
    // For "pelorin.exe_1.2.icf", name becomes "pelorin.exe_1.2", FileName "pelorin.exe" and
    // Version "1.2". A field 2 of four characters or fewer leaves both empty.
    name.remove_suffix(std::min<std::size_t>(4, name.size()));
    const std::size_t underscore = name.find('_');
    entry.FileName = std::string(name.substr(0, underscore));
    if (underscore != std::string_view::npos)
        entry.Version = std::string(name.substr(underscore + 1));
    if (fields.size() >= 3)
        entry.Sha256 = std::string(fields[2]);
    return entry;
}

std::vector<TplListEntry> ParseFileList(std::string_view text) {
    std::vector<TplListEntry> entries;
    for (std::string_view line : SplitListLines(text)) {
        auto entry = ParseListLine(line);
        if (entry && (entry->Action == "N" || entry->Action == "D"))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return c == '/' || c == '\\' || IsBlankByte(c); }))
        return false;
    // Comparing in lower case also refuses "ICF.TMP" or "Down.Tmp".
    const std::string lower = Lower(name);
    return std::find(std::begin(kWorkingFiles), std::end(kWorkingFiles), lower) ==
           std::end(kWorkingFiles);
}

// For example ("pelorin.exe", "1.2") gives "pelorin.exe_1.2.icf".
std::string CompressedFileName(std::string_view fileName, std::string_view version) {
    std::string name(fileName);
    if (!version.empty()) {
        name += '_';
        name += version;
    }
    return name + ".icf";
}

bool IsMainProgram(std::string_view fileName) {
    return Lower(fileName) == kMainProgramFile;
}

bool IsPublishedVersionCurrent(std::string_view pageText, std::string_view clientVersion) {
    constexpr std::string_view kMarker = "Pelorin.exe_";
    const std::size_t marker = pageText.find(kMarker);
    if (marker == std::string_view::npos)
        return true;
    const std::size_t start = marker + kMarker.size();
    // The search starts one character past the marker, so with "Pelorin.exe_.icf" that ".icf" is
    // skipped and a later one is looked for. With "...Pelorin.exe_1.2.icf..." the result is true
    // for client "1.2" and false for "1.3".
    const std::size_t end = pageText.find(".icf", start + 1);
    if (end == std::string_view::npos)
        return true;
    return pageText.substr(start, end - start) == clientVersion;
}

} // namespace pelorin::update
