#pragma once

// The version check: the published list against the program folder.

#include "core/update/FileList.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pelorin::update {

// The stamped version of a file of the program folder ("" when it has none).
using VersionReader = std::function<std::string(const std::filesystem::path&)>;

// The public key (hex) releases are signed with, as the build was given it;
// empty when the build checks no signature.
std::string_view ReleasePublicKey();

// Whether signature (64 bytes, detached Ed25519) signs listText under the
// public key (64 hex digits). A key that is not 32 bytes of hex fails.
bool VerifyListSignature(std::string_view listText, std::string_view signature,
                         std::string_view publicKeyHex);

// The entries of listText that need work in folder, as their trimmed lines
// joined with CR LF: "N" when the file is missing or its version differs
// (see IsEntryCurrent), "D" when the file exists. False with error set when the list names a file
// the update may not touch (see IsSafeFileName).
bool BuildActionList(std::string_view listText, const std::filesystem::path& folder,
                     const VersionReader& versionOf, std::string& actionList, std::string& error);

// Whether an "N" entry's file in folder is current: it exists and its
// stamped version equals the listed one (exact text). A file without a stamp
// whose entry carries a SHA-256 is current when its bytes hash to it, so that
// data files are not fetched again at every start.
bool IsEntryCurrent(const TplListEntry& entry, const std::filesystem::path& folder,
                    const VersionReader& versionOf);

// CheckForUpdates: fetches webHost + "/plupdate/plicf.lst" (connect 3 s,
// read 15 s) and, when publicKeyHex is not empty, its signature
// "/plupdate/plicf.lst.sig", and builds the action list. False with an empty
// action list and error set when the list cannot be fetched, the signature
// is missing or wrong, or the list is unusable; true otherwise (an empty
// action list: the program is current).
bool CheckForUpdates(const std::string& webHost, const std::filesystem::path& folder,
                     const VersionReader& versionOf, std::string_view publicKeyHex,
                     std::string& actionList, std::string& error);

// The same with the build's key; the form the start-up chain calls.
bool CheckForUpdates(const std::string& webHost, const std::filesystem::path& folder,
                     const VersionReader& versionOf, std::string& actionList, std::string& error);

} // namespace pelorin::update
