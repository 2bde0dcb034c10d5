#pragma once

#include "server/ingest/PostText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind::ingest {

// One listing as a market sends it, checked and converted: texts are code
// page 949, the subject normalised.
struct PushedListing {
    std::string id; // the market's own id for the listing
    std::string subject;
    std::string url;
    std::optional<PriceReading> price; // nullopt: read from the subject
    std::string categoryHint;
    std::string seller;
    std::optional<std::int64_t> posted; // Unix seconds
    ListingState state = ListingState::Active;
    std::string description;
    std::vector<std::string> images;
};

// Byte bounds of the fields once converted (longer texts are cut at a
// character boundary, longer ids and addresses refused).
inline constexpr std::size_t kMaxIdBytes = 128;
inline constexpr std::size_t kMaxSubjectBytes = 200;
inline constexpr std::size_t kMaxUrlBytes = 1024;
inline constexpr std::size_t kMaxDescriptionBytes = 4000;
inline constexpr std::size_t kMaxImages = 20;

struct PushedLine {
    std::optional<PushedListing> listing;
    std::string reason; // why the line was refused, when listing is empty
};

// Reads one line of a pushed body (a JSON object, UTF-8).
PushedLine ReadPushedLine(std::string_view line);

// RFC 3339 date and time ("2026-12-13T09:30:00+09:00", fractions allowed)
// in Unix seconds.
std::optional<std::int64_t> ParseRfc3339(std::string_view text);

// An absolute http or https address without blanks or control characters.
bool IsWebAddress(std::string_view url);

} // namespace pelorind::ingest
