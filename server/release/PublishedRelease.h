#pragma once

// A release folder written by "pelorind publish": plicf.lst, its signature
// plicf.lst.sig and the compressed files the list names. The web host serves
// such a folder as it is; a folder without plicf.lst is served from its
// plain files (release/Release.h).

#include "server/release/Release.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelorind {

inline constexpr const char* kListFile = "plicf.lst";
inline constexpr const char* kSignatureFile = "plicf.lst.sig";

// The whole bytes of a file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

bool IsPublishedRelease(const std::filesystem::path& dir);

// The bytes of plicf.lst, plicf.lst.sig or a compressed file the list names;
// nullopt for any other name, or when the folder is not a published release.
std::optional<std::string> PublishedFile(const std::filesystem::path& dir, const std::string& name);

// The entries of the published list.
std::vector<ReleaseEntry> PublishedEntries(const std::filesystem::path& dir);

} // namespace pelorind
