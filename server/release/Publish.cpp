/*
 * Turns local files into a signed release folder, and parses the publish command line into such a
 * request. PublishRelease checks the version text and every file's stamped version first. It then
 * checks each name, writes the file's zlib-compressed bytes as an .icf and appends an "N" line,
 * appends "D" lines for deletions, signs the list, and writes the signature and then the list.
 * Every write goes through WriteReplacing, so each file is replaced whole by a rename. RunPublish
 * exits 2 on bad arguments, 1 when publishing fails, and 0 on help or success.
 */
#include "server/release/Publish.h"

#include "core/common/FileVersion.h"
#include "core/update/FileList.h"
#include "server/release/PublishedRelease.h"
#include "server/release/Release.h"
#include "server/release/Signing.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <ostream>
#include <sodium.h>
#include <sstream>

namespace pelorind {

namespace {

// Writes bytes to a temporary name beside path, then renames it over path.
bool WriteReplacing(const std::filesystem::path& path, const std::string& bytes,
                    std::string& error) {
    // The temporary sits in the same folder, so the rename stays on one file system; a leftover
    // ".part" is truncated.
    const std::filesystem::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the check so a failed write of buffered bytes shows in the stream state.
        out.flush();
        if (!out) {
            error = "cannot write " + temporary.string();
            std::filesystem::remove(temporary);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "cannot write " + path.string() + ": " + ec.message();
        // Passing ec keeps a failed remove from throwing; the error text already holds the
        // rename's message.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // Two hex digits per digest byte, plus the terminating NUL that sodium_bin2hex writes.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool ListableName(const std::string& name) {
    // '_' is refused because it separates name from version in "<name>_<version>.icf".
    return pelorin::update::IsSafeFileName(name) && name.find('_') == std::string::npos;
}

bool ListableVersion(const std::string& version) {
    // An empty version passes, and files without a stamp are then published without a version.
    return version.find_first_of(" /\\") == std::string::npos &&
           std::none_of(version.begin(), version.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

std::string PublishUsage() {
    return "usage: pelorind publish DIR [--version V] [--signing-key FILE] [--delete NAME]... "
           "FILE...\n"
           "  writes FILE... as the smart-update release in DIR (serve it with --release DIR);\n"
           "  a file's version is its stamped version, else V (a file stamped with another\n"
           "  version than V is refused); --delete NAME tells clients to delete NAME; the\n"
           "  list is signed with FILE's key (hex seed), else with the development key\n";
}

bool PublishRelease(const PublishRequest& request, std::string& error, std::ostream& log) {
    if (sodium_init() < 0) {
        error = "libsodium cannot start";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(request.dir, ec);
    if (ec) {
        error = "cannot create " + request.dir.string() + ": " + ec.message();
        return false;
    }
    if (!ListableVersion(request.version)) {
        error = "the version cannot hold blanks, slashes or control characters";
        return false;
    }
    // Every file is checked before anything is written, so that a refused
    // request leaves the folder's release as it was.
    // A file's version is its stamp, else --version.
    std::vector<std::string> versions;
    versions.reserve(request.files.size());
    for (const auto& file : request.files) {
        const std::string stamped = pelorin::ReadFileVersionStamp(file);
        // E.g. --version 1.2 refuses a file stamped 1.3 and gives 1.2 to a file with no stamp;
        // without --version every file keeps its stamp.
        if (!request.version.empty() && !stamped.empty() && stamped != request.version) {
            error = file.filename().string() + " is stamped " + stamped + ", not " +
                    request.version + ": publish it without --version, or publish the build of " +
                    request.version;
            return false;
        }
        versions.push_back(stamped.empty() ? request.version : stamped);
    }
    std::string list;
    for (std::size_t i = 0; i < request.files.size(); ++i) {
        const auto& file = request.files[i];
        const std::string& version = versions[i];
        const std::string name = file.filename().string();
        if (!ListableName(name)) {
            error = name + ": a published name cannot hold \"_\", blanks or control characters";
            return false;
        }
        const auto bytes = ReadWholeFile(file);
        if (!bytes) {
            error = "cannot read " + file.string();
            return false;
        }
        const std::string icf = pelorin::update::CompressedFileName(name, version);
        if (!WriteReplacing(request.dir / icf, ZlibCompress(*bytes), error))
            return false;
        // The hash in the list is of the uncompressed bytes, while the .icf holds the zlib stream.
        list += "N " + icf + " " + Sha256Hex(*bytes) + "\r\n";
        log << "published " << name << " " << (version.empty() ? "(no version)" : version) << " as "
            << icf << "\n";
    }
    for (const auto& name : request.deletions) {
        if (!ListableName(name)) {
            error = name + ": a published name cannot hold \"_\", blanks or control characters";
            return false;
        }
        // Deletion lines give the base name plus ".icf", with no version.
        list += "D " + name + ".icf\r\n";
        log << "clients delete " << name << "\n";
    }
    // Without a seed the development key signs, and the final log line says so.
    const std::string seed =
        request.seedHex.empty() ? std::string(DevelopmentSigningSeed()) : request.seedHex;
    const auto signature = SignList(list, seed);
    // SignList gives nullopt for a seed that is not 32 bytes of hex, e.g. from a request built
    // without RunPublish's key-file check.
    if (!signature) {
        error = "the signing key is not a 32-byte hex seed";
        return false;
    }
    // The signature first: a client that fetches between the two renames
    // sees a mismatch and tries again at its next start.
    if (!WriteReplacing(request.dir / kSignatureFile, *signature, error) ||
        !WriteReplacing(request.dir / kListFile, list, error))
        return false;
    log << "wrote " << (request.dir / kListFile).string() << " and its signature"
        << (request.seedHex.empty() ? " (development key)" : "") << "\n";
    return true;
}

int RunPublish(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    PublishRequest request;
    std::string keyFile;
    CLI::App app;
    app.allow_extras();
    // TakeLast: a repeated --version or --signing-key keeps its last value.
    app.add_option("--version", request.version)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--signing-key", keyFile)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // allow_extra_args(false) makes each --delete take exactly one name, so the words after it
    // fall through to remaining().
    app.add_option("--delete", request.deletions)->allow_extra_args(false);
    try {
        // CLI11's vector overload of parse takes the words in reverse order, so args are reversed
        // first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        out << PublishUsage();
        return 0;
    } catch (const CLI::ArgumentMismatch& e) {
        // "--version: 1 required TEXT missing"
        const std::string what = e.what();
        // The text up to the first ':' is the option name, giving e.g. "--version needs a value".
        err << "pelorind publish: " << what.substr(0, what.find(':')) << " needs a value\n"
            << PublishUsage();
        return 2;
    } catch (const CLI::Error& e) {
        err << "pelorind publish: " << e.what() << "\n" << PublishUsage();
        return 2;
    }
    // What CLI11 left: DIR and the files, or an option publish does not have.
    for (const std::string& arg : app.remaining()) {
        // A leftover word starting with "--" is an option publish does not define; the first other
        // word is DIR and the rest are files.
        if (arg.starts_with("--")) {
            err << "pelorind publish: unknown argument: " << arg << "\n" << PublishUsage();
            return 2;
        }
        if (request.dir.empty())
            request.dir = arg;
        else
            request.files.emplace_back(arg);
    }
    // count is tested rather than keyFile's emptiness, so an explicitly empty file name is still
    // read and refused.
    if (app.count("--signing-key") > 0) {
        const auto text = ReadWholeFile(keyFile);
        const auto seed = text ? ReadSigningSeed(*text) : std::nullopt;
        if (!seed) {
            err << "pelorind publish: " << keyFile
                << ": not a key file (64 hex digits of an Ed25519 seed)\n";
            return 2;
        }
        request.seedHex = *seed;
    }
    // A request needs a folder and at least one file or deletion; a deletions-only request writes
    // a list of "D" lines alone.
    if (request.dir.empty() || (request.files.empty() && request.deletions.empty())) {
        err << PublishUsage();
        return 2;
    }
    std::string error;
    if (!PublishRelease(request, error, out)) {
        err << "pelorind publish: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace pelorind
