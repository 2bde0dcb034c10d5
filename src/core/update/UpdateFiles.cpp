/*
 * Inflates a downloaded compressed file while hashing its output, hashes existing files and
 * deletes files. Both readers go through LocalFile in chunks of 256 KiB. The hash
 * InflateUpdateFile returns covers exactly the bytes written to target, so a caller can compare it
 * with the list's SHA-256 without reading the file again.
 */
#include "core/update/UpdateFiles.h"

#include "core/update/LocalFile.h"

#include <memory>
#include <sodium.h>
#include <vector>
#include <zlib.h>

namespace pelorin::update {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

// Gives "cannot open <path>: <system message>". It must be called straight after the failed call,
// because SystemError reads this thread's last failure.
std::string Why(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + SystemError();
}

} // namespace

bool InflateUpdateFile(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::string& sha256Hex, std::string& error) {
    // Cleared first so that every failure leaves the hash empty.
    sha256Hex.clear();
    LocalFile in = LocalFile::OpenForReading(source);
    if (!in.IsOpen()) {
        error = Why("cannot open", source);
        return false;
    }
    LocalFile out = LocalFile::Create(target);
    if (!out.IsOpen()) {
        error = Why("cannot create", target);
        return false;
    }
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK) {
        error = "zlib cannot start";
        return false;
    }
    // From here on, inflateEnd runs on every return.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, &inflateEnd);
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    bool ended = false;
    for (;;) {
        const std::int64_t got = in.Read(input.data(), input.size());
        if (got < 0) {
            error = Why("cannot read", source);
            return false;
        }
        // An empty source ends the loop at once and fails below as cut short.
        if (got == 0)
            break;
        // Another chunk read after the stream's end means trailing bytes.
        if (ended) {
            error = "the compressed file has bytes after its end";
            return false;
        }
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(got);
        // The one output buffer is reused on each pass, so every pass hashes and writes its output
        // before the next inflate call.
        while (z.avail_in > 0 && !ended) {
            z.next_out = output.data();
            z.avail_out = static_cast<uInt>(output.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                error = std::string("the compressed file is corrupt") +
                        (z.msg != nullptr ? std::string(": ") + z.msg : std::string());
                return false;
            }
            const std::size_t produced = output.size() - z.avail_out;
            crypto_hash_sha256_update(&hash, output.data(), produced);
            if (!out.WriteAll(output.data(), produced)) {
                error = Why("cannot write", target);
                return false;
            }
            ended = rc == Z_STREAM_END;
        }
        // Bytes left over in the chunk that held the stream's end.
        if (ended && z.avail_in > 0) {
            error = "the compressed file has bytes after its end";
            return false;
        }
    }
    if (!ended) {
        error = "the compressed file is cut short";
        return false;
    }
    // Syncing comes before the digest, so a write error caught only at flush time still fails the
    // call.
    if (!out.SyncAndClose()) {
        error = Why("cannot write", target);
        return false;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    // 32 digest bytes become 64 lower-case hex characters plus the terminating NUL.
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    sha256Hex = hex;
    return true;
}

// An empty file still gives the 64-character digest of no bytes, so the empty string stands only
// for a failed open or read.
std::string Sha256OfFile(const std::filesystem::path& path) {
    LocalFile in = LocalFile::OpenForReading(path);
    if (!in.IsOpen())
        return {};
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        const std::int64_t got = in.Read(buffer.data(), buffer.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        crypto_hash_sha256_update(&hash, buffer.data(), static_cast<std::size_t>(got));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

void DeleteLocalFile(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status looks at a link itself, so a dangling link still counts as existing and is
    // removed. The write permission is added only to a regular file, never through a link to its
    // target.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (!std::filesystem::exists(status))
        return;
    if (std::filesystem::is_regular_file(status))
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove(path, ec);
}

} // namespace pelorin::update
