// The published update list as the version check reads it: any bytes as the
// list text (ParseFileList, the action list against a program folder), as
// the version page, and as a detached signature over the rest.
#include "FuzzCheck.h"
#include "core/common/Text.h"
#include "core/update/FileList.h"
#include "core/update/VersionCheck.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A program folder with the main program (stamped "1.0.0.1") and one data
// file without a stamp, made once per run and removed at its end.
struct ProgramFolderOnce {
    std::filesystem::path Dir;
    ProgramFolderOnce() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelorin-fuzz-update-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        Dir = pattern;
        std::ofstream(Dir / "pelorin") << "program";
        std::ofstream(Dir / "markets.dat") << "data";
    }
    ~ProgramFolderOnce() {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
};

const std::filesystem::path& ProgramFolder() {
    static const ProgramFolderOnce folder;
    return folder.Dir;
}

std::string StampOf(const std::filesystem::path& file) {
    return file.filename() == "pelorin" ? "1.0.0.1" : "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin::update;
    const std::string_view in = pelorin::fuzz::Bytes(data, size);

    for (const TplListEntry& e : ParseFileList(in)) {
        FUZZ_CHECK(e.Action == "N" || e.Action == "D");
        FUZZ_CHECK(!e.Line.empty() && pelorin::Trim(e.Line) == e.Line);
        FUZZ_CHECK(e.Line.find('\n') == std::string::npos);
        FUZZ_CHECK(e.FileName.find('_') == std::string::npos);
        CompressedFileName(e.FileName, e.Version);
        IsSafeFileName(e.FileName);
        IsMainProgram(e.FileName);
    }

    // The action list holds trimmed lines the update run reads back as the
    // same entries, every one naming a file it may touch.
    std::string actions, error;
    if (BuildActionList(in, ProgramFolder(), StampOf, actions, error)) {
        std::size_t lines = 0;
        for (std::string_view line : SplitListLines(actions)) {
            const auto entry = ParseListLine(line);
            FUZZ_CHECK(entry && entry->Line == line);
            FUZZ_CHECK(entry->Action == "N" || entry->Action == "D");
            FUZZ_CHECK(IsSafeFileName(entry->FileName));
            ++lines;
        }
        FUZZ_CHECK(lines <= ParseFileList(in).size());
    } else {
        FUZZ_CHECK(actions.empty() && !error.empty());
    }
    FUZZ_CHECK(std::filesystem::exists(ProgramFolder() / "pelorin"));

    IsPublishedVersionCurrent(in, "1.0.0.1");
    // A signature check on random bytes never passes: the first 64 bytes
    // (when there are) as the signature of the rest, under the build's key;
    // and any bytes as the key.
    if (size >= 64)
        FUZZ_CHECK(!VerifyListSignature(in.substr(64), in.substr(0, 64), ReleasePublicKey()));
    VerifyListSignature(in, in.substr(0, 64), in);
    return 0;
}
