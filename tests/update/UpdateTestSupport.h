#pragma once

// Helpers of the update tests: a temporary folder, file contents, a version
// reader for plain files ("v=<version>" on the first line) and releases
// published in-process.
#include "server/release/Publish.h"
#include "support/TestWebHost.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sodium.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace pelorin::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelorin-update-XXXXXX").string();
        Root = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return Root; }

private:
    std::filesystem::path Root;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string Sha256(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// Bytes zlib cannot shrink.
inline std::string Incompressible(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// "v=1.0\n..." has version "1.0"; anything else none.
inline std::string PrefixVersion(const std::filesystem::path& path) {
    const std::string text = ReadFile(path);
    if (text.rfind("v=", 0) != 0)
        return {};
    return text.substr(2, text.find('\n') - 2);
}

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        files[item.path().filename().string()] = ReadFile(item.path());
    return files;
}

// Publishes files (path -> bytes, written under a staging folder first) with
// pelorind's publisher and serves the release from host.
inline void PublishToHost(TestWebHost& host, const std::filesystem::path& work,
                          const std::map<std::string, std::string>& files,
                          const std::string& version,
                          const std::vector<std::string>& deletions = {}) {
    pelorind::PublishRequest request;
    request.dir = work / "release";
    request.version = version;
    request.deletions = deletions;
    for (const auto& [name, bytes] : files) {
        WriteFile(work / "source" / name, bytes);
        request.files.push_back(work / "source" / name);
    }
    std::string error;
    std::ostringstream log;
    if (!pelorind::PublishRelease(request, error, log))
        throw std::runtime_error(error);
    for (const auto& item : std::filesystem::directory_iterator(request.dir))
        host.Put("/plupdate/" + item.path().filename().string(), ReadFile(item.path()));
}

} // namespace pelorin::test
