#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelorind::interest {

// A deletion target as the client sends it: "0" for everything, or
// identifiers separated by blanks (a trailing blank allowed).
struct IdSelection {
    bool all = false;
    std::vector<std::int64_t> ids;
};

inline constexpr std::size_t kMaxIdsPerRequest = 2000;

// nullopt for anything else (empty, a non-number, too many), so that a
// malformed request deletes nothing.
std::optional<IdSelection> ParseIdSelection(std::string_view text);

} // namespace pelorind::interest
