// A smart update of a 30 MiB program over loopback from pelorind's web host
// (download, inflate, SHA-256 check, flush to disk, put in place as "sm")
// against curl fetching the same compressed file plus Python's zlib
// inflating it to disk, measured in the same run.
#include "core/update/FileList.h"
#include "core/update/UpdateRun.h"
#include "server/release/Publish.h"
#include "support/PelorindFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both the update's "sm" and the reference output must come to exactly this many bytes (30 × 2^20
// = 31,457,280), or the benchmark stops with an error.
constexpr std::size_t kProgramBytes = 30u << 20;
// With five runs a side, Median returns the third of the five sorted times.
constexpr int kRuns = 5;

// Program-like bytes: runs of repeated words and noise, compressing to
// about half, as program files do.
std::string ProgramBytes() {
    // The fixed seed gives the same bytes, and so the same compressed file, on every run.
    std::mt19937 random(11);
    std::string bytes;
    bytes.reserve(kProgramBytes);
    while (bytes.size() < kProgramBytes) {
        const auto word = random();
        // The word goes in repeat + 1 times (1 to 8, since the loop runs while i <= repeat), then
        // 4 noise bytes, so each pass adds 8 to 36 bytes.
        const int repeat = static_cast<int>(random() % 8);
        for (int i = 0; i <= repeat; ++i)
            bytes.append(reinterpret_cast<const char*>(&word), 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(random()));
    }
    // The last pass can overshoot the size, and this trims it back to the exact size.
    bytes.resize(kProgramBytes);
    return bytes;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle value.
    return values[values.size() / 2];
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

} // namespace

int main() {
    // The array must be writable, since mkdtemp overwrites the X's in place.
    char pattern[] = "/tmp/pelorin-update-bench-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    { std::ofstream(work / "pelorin", std::ios::binary) << ProgramBytes(); }
    pelorind::PublishRequest request;
    request.dir = work / "release";
    request.version = "9.9";
    request.files = {work / "pelorin"};
    std::string error;
    std::ostringstream log;
    if (!pelorind::PublishRelease(request, error, log)) {
        std::fprintf(stderr, "update: %s\n", error.c_str());
        return 1;
    }
    // The file list the publish wrote is read whole and handed unchanged to every RunUpdate.
    std::ifstream listFile(request.dir / "plicf.lst", std::ios::binary);
    std::string list((std::istreambuf_iterator<char>(listFile)), {});

    pelorin::test::PelorindProcess::Options options;
    options.listings = 100;
    options.extraArgs = {"--release", request.dir.string()};
    pelorin::test::PelorindProcess server(options);
    if (!server.Start(error)) {
        std::fprintf(stderr, "update: %s\n", error.c_str());
        return 1;
    }
    const std::string icfUrl = server.webHostUrl + "/plupdate/pelorin_9.9.icf";

    std::vector<double> ours;
    std::vector<double> reference;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path folder = work / ("run" + std::to_string(run));
        fs::create_directories(folder);
        // Each run gets a new folder, so nothing from an earlier run is found in place.
        pelorin::update::TplUpdateRun update(server.webHostUrl, folder,
                                             [](const fs::path&) { return std::string(); });
        // Only RunUpdate is timed, not the folder or object set-up.
        auto start = Clock::now();
        const int result = update.RunUpdate(list);
        ours.push_back(Seconds(start));
        if (result != 0 || fs::file_size(folder / "sm") != kProgramBytes) {
            std::fprintf(stderr, "update: the run failed (%d): %s\n", result,
                         update.ErrorText().c_str());
            return 1;
        }

        // The && means python runs only if curl got the file; -f makes HTTP errors fail. Python
        // inflates in 262144-byte reads, and flush writes what is left.
        const std::string command =
            "curl -sf -o '" + (folder / "ref.icf").string() + "' '" + icfUrl +
            "' && python3 -c 'import sys, zlib\n"
            "d = zlib.decompressobj()\n"
            "with open(sys.argv[1], \"rb\") as i, open(sys.argv[2], \"wb\") as o:\n"
            "    while b := i.read(262144): o.write(d.decompress(b))\n"
            "    o.write(d.flush())' '" +
            (folder / "ref.icf").string() + "' '" + (folder / "ref.out").string() + "'";
        // This time includes starting the shell, curl and the Python interpreter.
        start = Clock::now();
        const int status = std::system(command.c_str());
        reference.push_back(Seconds(start));
        if (status != 0 || fs::file_size(folder / "ref.out") != kProgramBytes) {
            std::fprintf(stderr, "update: the reference failed (curl and python3 needed)\n");
            return 1;
        }
        // Removing each run's folder keeps at most one run's files on disk.
        fs::remove_all(folder);
    }
    // The server is stopped before its release folder inside work is deleted.
    server.Stop();
    fs::remove_all(work);
    const double a = Median(ours);
    const double b = Median(reference);
    // Below 1 means the update was faster: 400 ms against 500 ms prints 0.80.
    std::printf("update: ratio %.2f (ours %.0f ms, reference %.0f ms)\n", a / b, a * 1000,
                b * 1000);
    return 0;
}
