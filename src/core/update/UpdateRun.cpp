/*
 * Carries out an action list in two phases. For each "N" entry the compressed file is downloaded
 * to icf.tmp, inflated into down.tmp, checked against the listed SHA-256 and renamed to its
 * "_upd_" staged name. Only when every entry has staged does PutInPlace rename the staged files
 * over their targets, with the main program going to the swap name, and delete the "D" files.
 * RemoveWorkingFiles runs after every outcome. Cancelling works through the atomic CancelRequest,
 * which both libcurl callbacks poll. SwapInMainProgram later renames the swap file over the main
 * program.
 */
#include "core/update/UpdateRun.h"

#include "core/update/LocalFile.h"
#include "core/update/UpdateFiles.h"

#include <cctype>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>
#include <thread>

namespace pelorin::update {

namespace {

// The read timeout is applied as a low-speed limit: less than 1 byte per second for 15 seconds
// aborts the GET.
constexpr long kConnectTimeoutMs = 3000;
constexpr long kReadTimeoutSeconds = 15;
// Up to 100 attempts 10 ms apart, about one second in all, to get rid of down.tmp.
constexpr int kDeleteTries = 100;
constexpr auto kDeletePause = std::chrono::milliseconds(10);

void CurlInitOnce() {
    static std::once_flag once;
    // call_once runs the process-wide libcurl setup exactly once, even when several threads start
    // downloads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One GET into an open file with the run's progress and cancel request.
struct Transfer {
    std::FILE* file = nullptr;
    bool writeFailed = false;
    std::int64_t maximum = 0;
    std::int64_t count = 0;    // last count shown
    std::int64_t received = 0; // bytes written
    const TplUpdateProgress* progress = nullptr;
    const std::atomic<std::uint8_t>* cancel = nullptr;

    // Returning less than size * n makes libcurl abort the transfer with a write error;
    // writeFailed tells that case apart from a cancel.
    static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        if (t->cancel->load() != 0)
            return 0;
        if (std::fwrite(data, 1, size * n, t->file) != size * n) {
            t->writeFailed = true;
            return 0;
        }
        t->received += static_cast<std::int64_t>(size * n);
        return size * n;
    }

    static int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        if (t->cancel->load() != 0)
            return 1; // makes the running GET fail at once
        // maximum is taken from the first nonzero total only, so WorkBegin(total) is called at
        // most once per GET.
        if (total > 0 && t->maximum == 0) {
            t->maximum = total;
            if (t->progress->WorkBegin)
                t->progress->WorkBegin(total);
        }
        // Work is called only when the count grows, not on every repeated callback.
        if (now > t->count) {
            t->count = now;
            if (t->progress->Work)
                t->progress->Work(now);
        }
        return 0;
    }
};

// Case-insensitive, so an upper-case hash in the list matches libsodium's lower-case output.
bool EqualHex(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// For example "a.dll" becomes "_upd_a.dll"; IsSafeFileName keeps separators out, so the result
// stays in the program folder.
std::string TplUpdateRun::StagedName(std::string_view fileName) {
    return "_upd_" + std::string(fileName);
}

TplUpdateRun::TplUpdateRun(std::string webHost, std::filesystem::path programFolder,
                           VersionReader versionOf)
    : WebHost(std::move(webHost)), Folder(std::move(programFolder)),
      VersionOf(std::move(versionOf)) {
}

bool TplUpdateRun::DownloadUpdateFile(const std::string& entryName) {
    CurlInitOnce();
    const std::filesystem::path icf = Folder / "icf.tmp";
    const std::filesystem::path down = Folder / "down.tmp";
    bool ok = false;
    std::FILE* file = CreateStdioFile(icf);
    if (file == nullptr) {
        Error = "cannot create " + icf.string();
    } else if (CURL* h = curl_easy_init(); h == nullptr) {
        Error = "the HTTP client cannot start";
        std::fclose(file);
    } else {
        Transfer t;
        t.file = file;
        t.progress = &Progress;
        t.cancel = &CancelRequest;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        // The whole entry name is escaped as one path segment. If escaping fails, the raw name is
        // used.
        char* escaped = curl_easy_escape(h, entryName.data(), static_cast<int>(entryName.size()));
        const std::string url =
            WebHost + std::string(kFilesPath) + (escaped != nullptr ? escaped : entryName);
        curl_free(escaped);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // An HTTP status of 400 or more fails the GET instead of writing the error page into
        // icf.tmp.
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kReadTimeoutSeconds);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        // Progress starts at 0; OnProgress announces the real size once libcurl knows it.
        if (Progress.WorkBegin)
            Progress.WorkBegin(0);
        const CURLcode rc = curl_easy_perform(h);
        curl_easy_cleanup(h);
        // Flushing before fclose catches write errors that only show when buffered data reaches
        // the file.
        const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
        const bool closed = std::fclose(file) == 0;
        if (Progress.WorkEnd)
            Progress.WorkEnd(t.received);
        // A failed write takes precedence; otherwise libcurl's detailed buffer is used, and its
        // generic text when the buffer is empty.
        if (rc != CURLE_OK)
            Error = entryName + ": " +
                    (t.writeFailed
                         ? "cannot write " + icf.string()
                         : std::string(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc)));
        else if (!flushed || !closed)
            Error = "cannot write " + icf.string();
        else
            ok = true;
    }
    const auto downExists = [&down] {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(down, ec));
    };
    // down.tmp is cleared on failure too, and retried with pauses while it still exists after a
    // delete.
    for (int i = 0; i < kDeleteTries && downExists(); ++i) {
        DeleteLocalFile(down);
        if (downExists())
            std::this_thread::sleep_for(kDeletePause);
    }
    if (ok) {
        std::string sha;
        ok = InflateUpdateFile(icf, down, sha, Error);
        if (ok)
            LastSha256 = sha;
        // icf.tmp is deleted whether the inflate succeeded or not.
        DeleteLocalFile(icf);
    }
    // Checked last, so a cancel that arrives after a good download still returns false with
    // "stopped".
    if (CancelRequested()) {
        Error = "stopped";
        return false;
    }
    return ok;
}

bool TplUpdateRun::StageFile(const TplListEntry& entry) {
    if (!DownloadUpdateFile(CompressedFileName(entry.FileName, entry.Version)))
        return false;
    // The check runs only when the list gives a hash; LastSha256 holds the digest of the download
    // just made.
    if (!entry.Sha256.empty() && !EqualHex(entry.Sha256, LastSha256)) {
        Error = entry.FileName + ": the downloaded file does not match its SHA-256";
        return false;
    }
    // The new file keeps the old one's permissions; the program is executable.
    const std::filesystem::path target = Folder / entry.FileName;
    const std::filesystem::path staged = Folder / StagedName(entry.FileName);
    std::error_code ec;
    // Starts from owner read-write and group/others read. The main program also gets execute for
    // all; any other file copies the permissions of an existing regular target.
    auto perms = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                 std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    if (IsMainProgram(entry.FileName))
        perms |= std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                 std::filesystem::perms::others_exec;
    else if (const auto old = std::filesystem::status(target, ec);
             std::filesystem::is_regular_file(old))
        perms = old.permissions();
    // The rename replaces a staged file left by an earlier entry of the same name.
    std::filesystem::rename(Folder / "down.tmp", staged, ec);
    if (!ec)
        std::filesystem::permissions(staged, perms, ec);
    if (ec) {
        Error = "cannot keep " + staged.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Works in list order and stops at the first failed rename, leaving the renames already made in
// place. "D" deletions are quiet and are recorded whether or not a file was there.
bool TplUpdateRun::PutInPlace(const std::vector<TplListEntry>& entries) {
    for (const TplListEntry& entry : entries) {
        if (entry.Action == "D") {
            DeleteLocalFile(Folder / entry.FileName);
            DeletedFiles.push_back(entry.FileName);
            continue;
        }
        const bool main = IsMainProgram(entry.FileName);
        const std::filesystem::path target =
            Folder / (main ? std::string(kSwapProgramFile) : entry.FileName);
        std::error_code ec;
        std::filesystem::rename(Folder / StagedName(entry.FileName), target, ec);
        if (ec) {
            Error = "cannot put " + target.string() + " in place: " + ec.message();
            return false;
        }
        ReplacedFiles.push_back(entry.FileName);
        MainStaged = MainStaged || main;
    }
    return true;
}

void TplUpdateRun::RemoveWorkingFiles(const std::vector<TplListEntry>& entries) {
    // After a successful PutInPlace the staged names no longer exist, so those deletes find
    // nothing.
    DeleteLocalFile(Folder / "down.tmp");
    DeleteLocalFile(Folder / "icf.tmp");
    for (const TplListEntry& entry : entries)
        if (entry.Action == "N")
            DeleteLocalFile(Folder / StagedName(entry.FileName));
}

// Returns one of the Update* result codes and resets the outputs of any earlier run first.
int TplUpdateRun::RunUpdate(std::string_view actionList) {
    MainStaged = false;
    ReplacedFiles.clear();
    DeletedFiles.clear();
    Error.clear();
    const std::vector<std::string_view> lines = SplitListLines(actionList);
    const int total = static_cast<int>(lines.size());
    std::vector<TplListEntry> toApply;
    std::vector<TplListEntry> attempted; // every "N" that may have left a staged file
    int result = UpdateSucceeded;
    // FileProgress counts every line, blank and skipped ones too, from 1 to total. The loop stops
    // at the first failure.
    for (int index = 0; index < total && result == UpdateSucceeded; ++index) {
        if (Progress.FileProgress)
            Progress.FileProgress(index + 1, total);
        auto entry = ParseListLine(lines[static_cast<std::size_t>(index)]);
        // Lines that do not parse, other actions and empty file names are skipped without an
        // error.
        if (!entry || (entry->Action != "N" && entry->Action != "D") || entry->FileName.empty())
            continue;
        // One unsafe name ends the whole run before anything is put in place.
        if (!IsSafeFileName(entry->FileName)) {
            Error = "the action list names a file the update may not touch: " + entry->FileName;
            result = UpdateDownloadFailed;
            break;
        }
        if (entry->Action == "N") {
            if (IsEntryCurrent(*entry, Folder, VersionOf))
                continue; // became current meanwhile
            // Recorded before staging, so a staged file left by a failed attempt is removed too.
            attempted.push_back(*entry);
            if (!StageFile(*entry)) {
                result = CancelRequested() ? UpdateStopped : UpdateDownloadFailed;
                break;
            }
        }
        // A file listed twice is put in place once, from its last entry.
        std::erase_if(toApply, [&](const TplListEntry& earlier) {
            return earlier.Action == "N" && earlier.FileName == entry->FileName;
        });
        toApply.push_back(std::move(*entry));
    }
    // Files are replaced only when every entry staged; a failure while putting them in place is an
    // abnormal end.
    if (result == UpdateSucceeded && !PutInPlace(toApply))
        result = UpdateAbnormalEnd;
    // Cleanup runs on every outcome, including a stop or a failed download.
    RemoveWorkingFiles(attempted);
    return result;
}

// On failure the swap file stays under its swap name and error holds the system's reason.
bool SwapInMainProgram(const std::filesystem::path& programFolder, std::string& error) {
    std::error_code ec;
    std::filesystem::rename(programFolder / std::string(kSwapProgramFile),
                            programFolder / std::string(kMainProgramFile), ec);
    if (ec) {
        error = "cannot put the new program in place: " + ec.message();
        return false;
    }
    return true;
}

} // namespace pelorin::update
