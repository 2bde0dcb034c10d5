#pragma once

// The published file list "/plupdate/plicf.lst" and the entries it names:
// pure functions over text, shared by the version check, the update run and
// the release publisher.
//
// One entry a line (CR LF or LF). A line is trimmed of bytes up to 32, split
// at every single blank; field 1 is the action ("N" the file must exist at
// the version, "D" the file must be deleted), field 2 the entry name
// "file_version.icf" (the last four characters are dropped whatever they
// are; the file name is the text before the first "_", the version the
// rest), an optional field 3 the SHA-256 of the inflated file in hex.
// Further fields are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::update {

// The main program file in the program folder, and the name the new one
// waits under until the start-up swaps it into place (compared without
// regard to letter case).
#ifdef _WIN32
inline constexpr std::string_view kMainProgramFile = "pelorin.exe";
inline constexpr std::string_view kSwapProgramFile = "sm.exe";
#else
inline constexpr std::string_view kMainProgramFile = "pelorin";
inline constexpr std::string_view kSwapProgramFile = "sm";
#endif
// Where the list and the compressed files lie on the web host.
inline constexpr std::string_view kListPath = "/plupdate/plicf.lst";
inline constexpr std::string_view kSignaturePath = "/plupdate/plicf.lst.sig";
inline constexpr std::string_view kFilesPath = "/plupdate/";

struct TplListEntry {
    std::string Line;      // the trimmed line, as it goes into the action list
    std::string Action;    // "N", "D" or anything else
    std::string EntryName; // field 2
    std::string FileName;  // before the first "_" of field 2 less its last 4 chars
    std::string Version;   // after that "_" (may hold more "_"), may be empty
    std::string Sha256;    // field 3 as given, empty when absent
};

// The lines of a text split at LF, each without its CR.
std::vector<std::string_view> SplitListLines(std::string_view text);

// One line: nullopt when it is empty after trimming or has no field 2.
// Any action is returned; callers act on "N" and "D" only.
std::optional<TplListEntry> ParseListLine(std::string_view line);

// Every entry of a list text with action "N" or "D" and a field 2, in order.
std::vector<TplListEntry> ParseFileList(std::string_view text);

// A file name the update may touch: not empty, no path separator, no
// control byte, not "." or "..", and none of the working files' names. A
// list naming anything else is refused: it would reach outside the program
// folder or over the update's own files.
bool IsSafeFileName(std::string_view name);

// "file_version.icf", or "file.icf" when the version is empty.
std::string CompressedFileName(std::string_view fileName, std::string_view version);

// The main program entry, without regard to letter case.
bool IsMainProgram(std::string_view fileName);

// True unless the page names a main-program version ("Pelorin.exe_" then
// the version then ".icf", the ".icf" starting at least one character after
// the marker) that differs from clientVersion.
bool IsPublishedVersionCurrent(std::string_view pageText, std::string_view clientVersion);

} // namespace pelorin::update
