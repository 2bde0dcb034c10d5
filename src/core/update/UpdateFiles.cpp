#include "core/update/UpdateFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sodium.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace pelorin::update {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Why(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

} // namespace

bool InflateUpdateFile(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::string& sha256Hex, std::string& error) {
    sha256Hex.clear();
    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        error = Why("cannot open", source);
        return false;
    }
    Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (out.fd < 0) {
        error = Why("cannot create", target);
        return false;
    }
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK) {
        error = "zlib cannot start";
        return false;
    }
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, &inflateEnd);
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    bool ended = false;
    for (;;) {
        const ssize_t got = ::read(in.fd, input.data(), input.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = Why("cannot read", source);
            return false;
        }
        if (got == 0)
            break;
        if (ended) {
            error = "the compressed file has bytes after its end";
            return false;
        }
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(got);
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
            if (!WriteAll(out.fd, output.data(), produced)) {
                error = Why("cannot write", target);
                return false;
            }
            ended = rc == Z_STREAM_END;
        }
        if (ended && z.avail_in > 0) {
            error = "the compressed file has bytes after its end";
            return false;
        }
    }
    if (!ended) {
        error = "the compressed file is cut short";
        return false;
    }
    if (::fsync(out.fd) != 0) {
        error = Why("cannot write", target);
        return false;
    }
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) {
        error = Why("cannot write", target);
        return false;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    sha256Hex = hex;
    return true;
}

std::string Sha256OfFile(const std::filesystem::path& path) {
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return {};
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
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
    const auto status = std::filesystem::symlink_status(path, ec);
    if (!std::filesystem::exists(status))
        return;
    if (std::filesystem::is_regular_file(status))
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove(path, ec);
}

} // namespace pelorin::update
