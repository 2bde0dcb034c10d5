#pragma once

// TplUpdateRun: the work of one smart-update run, without widgets. The
// window's worker (TplSmartUpdate) and the unattended "pelorin --update"
// both drive it.
//
// Every "N" entry is downloaded ("icf.tmp"), inflated ("down.tmp"), checked
// against its SHA-256 when the list gives one, and kept under a staging name
// in the program folder. Only when every entry has arrived are the staged
// files renamed over their old ones (the main program over "sm", where the
// start-up swaps it in) and the "D" entries deleted. A cancelled run, a
// failed or cut download, a corrupt stream, a wrong hash or a full disk
// removes what it staged and leaves every file as it was.

#include "core/update/FileList.h"
#include "core/update/VersionCheck.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::update {

// UpdateResult, the wParam of WM_UPDATE_FINISHED.
enum UpdateResultCode {
    UpdateSucceeded = 0,
    UpdateStopped = 1,        // cancelled by the user
    UpdateDownloadFailed = 2, // a download, its inflation or its check failed
    UpdateAbnormalEnd = 3,    // a file could not be put in place
};

// Called on the thread that runs the update.
struct TplUpdateProgress {
    std::function<void(int index, int total)> FileProgress; // 1-based line index
    std::function<void(std::int64_t maximum)> WorkBegin;    // 0 when unknown
    std::function<void(std::int64_t count)> Work;
    std::function<void(std::int64_t count)> WorkEnd; // bytes received
};

class TplUpdateRun {
public:
    TplUpdateRun(std::string webHost, std::filesystem::path programFolder, VersionReader versionOf);

    // Works through the action list; returns the UpdateResult.
    int RunUpdate(std::string_view actionList);

    // Any thread: 1 asks the run to stop at the next progress step.
    void RequestCancel(std::uint8_t value) { CancelRequest.store(value); }
    bool CancelRequested() const { return CancelRequest.load() != 0; }

    // After the run: whether a new main program waits as "sm", what the
    // run put in place, and why it failed.
    bool MainProgramStaged() const { return MainStaged; }
    const std::vector<std::string>& Replaced() const { return ReplacedFiles; }
    const std::vector<std::string>& Deleted() const { return DeletedFiles; }
    const std::string& ErrorText() const { return Error; }

    TplUpdateProgress Progress;

    // Staging name of a file ("_upd_" + name: no listed name has a "_").
    static std::string StagedName(std::string_view fileName);

private:
    bool DownloadUpdateFile(const std::string& entryName);
    bool StageFile(const TplListEntry& entry);
    bool PutInPlace(const std::vector<TplListEntry>& entries);
    void RemoveWorkingFiles(const std::vector<TplListEntry>& entries);

    std::string WebHost;
    std::filesystem::path Folder;
    VersionReader VersionOf;
    std::atomic<std::uint8_t> CancelRequest{0};
    bool MainStaged = false;
    std::vector<std::string> ReplacedFiles;
    std::vector<std::string> DeletedFiles;
    std::string Error;
    std::string LastSha256; // of the last inflated file
};

// Puts a waiting "sm" in the place of the main program in one rename (the
// unattended update's swap; the window's run leaves it to the start-up).
// False with error set when it cannot.
bool SwapInMainProgram(const std::filesystem::path& programFolder, std::string& error);

} // namespace pelorin::update
