#pragma once

// The real program in update tests: runs of a program file as a process,
// and version B of the built program (the same file with another stamped
// version of the same length) for "pelorind publish" to publish.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pelorin::test {

inline std::filesystem::path BuildDir() {
    return std::getenv("PELORIN_BUILD_DIR");
}

inline std::filesystem::path BuiltProgram() {
    return BuildDir() / "src" / "app" / "pelorin";
}

struct ProgramOutcome {
    int exitCode = -1; // -1: killed or did not end
    std::string out;
    std::string err;
};

// Runs program with arguments in this process's environment until it ends.
inline ProgramOutcome RunProgramFile(const std::filesystem::path& program,
                                     const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.start(QString::fromStdString(program.string()), arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// The version after version, of the same length.
inline std::string NextVersion(std::string version) {
    char& last = version.back();
    last = last == '9' ? '8' : static_cast<char>(last + 1);
    return version;
}

// Copies program to target with version stamped in place of its own; error
// receives objcopy's complaint when it fails.
inline bool CopyWithVersion(const std::filesystem::path& program,
                            const std::filesystem::path& target, const std::string& version,
                            std::string& error) {
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path stamp = target.string() + ".stamp";
    std::ofstream(stamp, std::ios::binary | std::ios::trunc) << version << '\0';
    const ProgramOutcome stamped = RunProgramFile(
        "/usr/bin/objcopy",
        {"--update-section", QString::fromStdString(".pelorin.version=" + stamp.string()),
         QString::fromStdString(target.string())});
    std::filesystem::remove(stamp);
    error = stamped.err;
    return stamped.exitCode == 0;
}

} // namespace pelorin::test
