/*
 * Implements --check-update and --update, which RunProgram tries before its own parsing and which
 * need no display. RunUpdateCommand scans argv itself and checks the program folder against the
 * web host's list. It either reports the action list or hands it to Update. Update runs a
 * TplUpdateRun with progress on stderr, turns SIGINT and SIGTERM into a cancel request through
 * RunningUpdate, and swaps in a staged main program.
 */
#include "UpdateCommands.h"

#include "core/update/UpdateRun.h"
#include "platform/FileVersion.h"
#include "ui/shell/Session.h"

#include <QString>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace pelorin::app {

namespace {

// The run the signal handler can reach. It is non-null only around RunUpdate, and atomic so the
// handler reads a whole pointer.
std::atomic<update::TplUpdateRun*> RunningUpdate{nullptr};

// A signal asks the current run to cancel with 1 instead of ending the process, and does nothing
// when no run is set.
void StopOnSignal(int) {
    if (update::TplUpdateRun* run = RunningUpdate.load())
        run->RequestCancel(1);
}

std::string StampedVersion(const std::filesystem::path& path) {
    return platform::GetFileVersionString(QString::fromStdString(path.string()));
}

const char* ResultText(int result) {
    switch (result) {
    case update::UpdateStopped:
        return "the update was stopped";
    case update::UpdateDownloadFailed:
        return "a download failed";
    case update::UpdateAbnormalEnd:
        return "a file could not be put in place";
    default:
        return "done";
    }
}

// The leading \r rewrites the same terminal line on each call. Without a known total, only the
// count is shown.
void PrintBytes(std::int64_t count, std::int64_t total) {
    if (total > 0)
        std::fprintf(stderr, "\r  %lld / %lld bytes", static_cast<long long>(count),
                     static_cast<long long>(total));
    else
        std::fprintf(stderr, "\r  %lld bytes", static_cast<long long>(count));
}

int Update(const std::string& webHost, const std::filesystem::path& folder,
           const std::string& actionList) {
    update::TplUpdateRun run(webHost, folder, &StampedVersion);
    std::int64_t total = 0;
    run.Progress.FileProgress = [](int index, int count) {
        std::fprintf(stderr, "file %d / %d\n", index, count);
    };
    // WorkBegin's maximum is kept in total, so Work and WorkEnd print count against it. WorkEnd
    // then ends the line.
    run.Progress.WorkBegin = [&total](std::int64_t maximum) { total = maximum; };
    run.Progress.Work = [&total](std::int64_t count) { PrintBytes(count, total); };
    run.Progress.WorkEnd = [&total](std::int64_t count) {
        PrintBytes(count, total);
        std::fprintf(stderr, "\n");
    };
    // The pointer is set before the handlers go in and cleared only after the defaults are back,
    // so a handler never sees a run that has ended.
    RunningUpdate = &run;
    std::signal(SIGINT, &StopOnSignal);
    std::signal(SIGTERM, &StopOnSignal);
    int result = run.RunUpdate(actionList);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    RunningUpdate = nullptr;
    for (const auto& name : run.Replaced())
        std::printf("replaced %s\n", name.c_str());
    for (const auto& name : run.Deleted())
        std::printf("deleted %s\n", name.c_str());
    // The main program is swapped in only after a successful run that staged it. A failed swap
    // turns the success into UpdateAbnormalEnd.
    if (result == update::UpdateSucceeded && run.MainProgramStaged()) {
        std::string error;
        if (!update::SwapInMainProgram(folder, error)) {
            std::fprintf(stderr, "pelorin: %s\n", error.c_str());
            return update::UpdateAbnormalEnd;
        }
        std::printf("the new program is in place\n");
    }
    if (result != update::UpdateSucceeded)
        std::fprintf(stderr, "pelorin: %s%s%s\n", ResultText(result),
                     run.ErrorText().empty() ? "" : ": ", run.ErrorText().c_str());
    return result;
}

} // namespace

const char* UpdateCommandsUsage() {
    return "  --check-update    print the files the smart update would change; exit 0 when\n"
           "                    current, 10 when an update waits, 4 when the check fails\n"
           "  --update          run the smart update on the terminal and put the new files\n"
           "                    in place; exit 0 done, 1 stopped, 2 a download failed,\n"
           "                    3 a file could not be put in place, 4 the check failed\n"
           "  --web-host URL    the service's web host (else $PELORIN_WEB_HOST)\n";
}

std::optional<int> RunUpdateCommand(int argc, char** argv) {
    bool check = false;
    bool apply = false;
    QString webHost;
    bool hostMissing = false;
    // Scanned by hand because it runs before any command-line parser. Other arguments are ignored,
    // and a later --web-host replaces an earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--check-update") {
            check = true;
        } else if (arg == "--update") {
            apply = true;
        } else if (arg == "--web-host") {
            // The URL is the next argument; it is missing only when --web-host is the last
            // argument.
            hostMissing = i + 1 >= argc;
            if (!hostMissing)
                webHost = QString::fromLocal8Bit(argv[++i]);
        } else if (arg.rfind("--web-host=", 0) == 0) {
            // 11 is the length of "--web-host=", so the URL is the rest of the argument.
            webHost = QString::fromLocal8Bit(argv[i] + 11);
        }
    }
    if (!check && !apply)
        return std::nullopt;
    if (hostMissing) {
        std::fprintf(stderr, "pelorin: --web-host needs a URL\n");
        return kUpdateUsageError;
    }
    if (check && apply) {
        std::fprintf(stderr, "pelorin: give --check-update or --update, not both\n");
        return kUpdateUsageError;
    }
    ui::SetWebHostAddress(webHost);
    const std::string host = ui::WebHostAddress().toStdString();
    const std::filesystem::path folder = platform::RunningProgramFolder().toStdString();
    std::string actionList;
    std::string error;
    if (!update::CheckForUpdates(host, folder, &StampedVersion, actionList, error)) {
        std::fprintf(stderr, "pelorin: the version check failed: %s\n", error.c_str());
        return kUpdateCheckFailed;
    }
    if (!actionList.empty())
        std::printf("%s\n", actionList.c_str());
    // --check-update returns 10 for a non-empty list and 0 for an empty one. --update stops at an
    // empty list and otherwise returns the run's result.
    if (check)
        return actionList.empty() ? kUpdateCurrent : kUpdateWaiting;
    if (actionList.empty()) {
        std::printf("the program is current\n");
        return kUpdateCurrent;
    }
    return Update(host, folder, actionList);
}

} // namespace pelorin::app
