/*
 * Fetches the published file list, optionally checks its detached Ed25519 signature with
 * libsodium, and compares each entry with the program folder to build the action list that the
 * update run works through. CheckForUpdates drives the chain: one HttpGet for the list, a second
 * for the signature when a key is given, then BuildActionList. BuildActionList asks IsEntryCurrent
 * about "N" entries and checks "D" entries with symlink_status. Every failure leaves the action
 * list empty and sets error, taking the socket's text where the fetch failed.
 */
#include "core/update/VersionCheck.h"

#include "core/net/TplSocket.h"
#include "core/update/FileList.h"
#include "core/update/UpdateFiles.h"

#include <algorithm>
#include <cctype>
#include <sodium.h>

namespace pelorin::update {

namespace {

// Timeouts in milliseconds, passed to both HttpGet calls.
constexpr int kConnectTimeoutMs = 3000;
constexpr int kReadTimeoutMs = 15000;

// The error_code overload turns a missing or unreadable path into false instead of an exception; a
// directory counts as absent too.
bool FileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Hex digests compare without regard to case, so "AB12" equals "ab12"; a length mismatch fails
// before any character is looked at.
bool EqualHex(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// The hash is consulted only when the file carries no version stamp and the list gives a SHA-256;
// otherwise the version text decides.
bool IsEntryCurrent(const TplListEntry& entry, const std::filesystem::path& folder,
                    const VersionReader& versionOf) {
    const std::filesystem::path local = folder / entry.FileName;
    if (!FileExists(local))
        return false;
    // versionOf is called only once the file is known to exist.
    const std::string version = versionOf(local);
    if (version.empty() && !entry.Sha256.empty())
        return EqualHex(Sha256OfFile(local), entry.Sha256);
    // Exact text comparison: "1.2" and "1.2.0" differ, so the file counts as outdated.
    return version == entry.Version;
}

std::string_view ReleasePublicKey() {
    return PELORIN_UPDATE_PUBLIC_KEY;
}

bool VerifyListSignature(std::string_view listText, std::string_view signature,
                         std::string_view publicKeyHex) {
    // sodium_init returns 1 when already initialised, so only a negative value is a failure; the
    // signature must be the raw crypto_sign_BYTES, not hex.
    if (sodium_init() < 0 || signature.size() != crypto_sign_BYTES)
        return false;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    std::size_t keyLength = 0;
    // The decoded key must fill the buffer exactly: too few digits leave keyLength short, and too
    // many make the call fail.
    if (sodium_hex2bin(key, sizeof key, publicKeyHex.data(), publicKeyHex.size(), nullptr,
                       &keyLength, nullptr) != 0 ||
        keyLength != sizeof key)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(listText.data()),
                                       listText.size(), key) == 0;
}

// One unsafe name rejects the whole list rather than being skipped.
bool BuildActionList(std::string_view listText, const std::filesystem::path& folder,
                     const VersionReader& versionOf, std::string& actionList, std::string& error) {
    actionList.clear();
    std::string lines;
    for (const TplListEntry& entry : ParseFileList(listText)) {
        if (entry.FileName.empty())
            continue; // names no file
        if (!IsSafeFileName(entry.FileName)) {
            error = "the file list names a file the update may not touch: " + entry.FileName;
            return false;
        }
        // A "D" whose file is already gone needs no run: listing it would
        // start the update at every start. A name the file system cannot
        // hold (too long) names no file either.
        std::error_code ec;
        // symlink_status does not follow links, so even a dangling link still needs its "D". With
        // ec set, a name the system rejects reads as not found and is skipped.
        const bool needed = entry.Action == "D"
                                ? std::filesystem::exists(
                                      std::filesystem::symlink_status(folder / entry.FileName, ec))
                                : !IsEntryCurrent(entry, folder, versionOf);
        if (!needed)
            continue;
        // Needed lines are joined with CR LF and no trailing break, so two needed entries give
        // "line1\r\nline2".
        if (!lines.empty())
            lines += "\r\n";
        lines += entry.Line;
    }
    actionList = std::move(lines);
    return true;
}

bool CheckForUpdates(const std::string& webHost, const std::filesystem::path& folder,
                     const VersionReader& versionOf, std::string_view publicKeyHex,
                     std::string& actionList, std::string& error) {
    actionList.clear();
    error.clear();
    net::TplSocket socket("");
    std::string list;
    if (!socket.HttpGet(webHost + std::string(kListPath), list, kConnectTimeoutMs,
                        kReadTimeoutMs)) {
        error = "the file list cannot be fetched: " + socket.ErrorText;
        return false;
    }
    // An empty key skips the signature fetch entirely, and the list is used as fetched.
    if (!publicKeyHex.empty()) {
        std::string signature;
        if (!socket.HttpGet(webHost + std::string(kSignaturePath), signature, kConnectTimeoutMs,
                            kReadTimeoutMs)) {
            error = "the file list's signature cannot be fetched: " + socket.ErrorText;
            return false;
        }
        // The signature is checked over the exact bytes received, before any parsing.
        if (!VerifyListSignature(list, signature, publicKeyHex)) {
            error = "the file list's signature is not valid";
            return false;
        }
    }
    if (!BuildActionList(list, folder, versionOf, actionList, error)) {
        // Clearing again keeps the rule that every false return comes with an empty action list.
        actionList.clear();
        return false;
    }
    return true;
}

// Passes the build's key; when that key is empty, no signature is checked.
bool CheckForUpdates(const std::string& webHost, const std::filesystem::path& folder,
                     const VersionReader& versionOf, std::string& actionList, std::string& error) {
    return CheckForUpdates(webHost, folder, versionOf, ReleasePublicKey(), actionList, error);
}

} // namespace pelorin::update
