#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelorind {
class Database;
}

namespace pelorind::ingest {

// How one source is doing, kept in the database so that `pelorind sources`
// and every node can read it.
struct SourceHealth {
    std::string name;   // the file's stem ("NAME.toml" for a file that could not be read)
    std::string market; // UTF-8
    std::string url;
    std::string kind;
    std::int64_t lastAttempt = 0; // Unix seconds; 0: never
    std::int64_t lastSuccess = 0;
    std::int64_t lastErrorAt = 0;
    std::string lastError;
    int failures = 0; // consecutive
    std::int64_t firstFailureAt = 0;
    int broken = 0;              // broken entries in the last document read
    std::int64_t itemsTotal = 0; // listings stored from it
    std::int64_t dayStart = 0;   // the current day's window
    std::int64_t itemsDay = 0;   //   and the listings stored in it
    int interval = 0;            // seconds to the next regular fetch

    // Failing for an hour or more.
    bool Stale(std::int64_t now) const;
    void CountItems(std::int64_t stored, std::int64_t now);
};

inline constexpr std::int64_t kStaleAfterSeconds = 3600;

void SaveSourceHealth(Database& db, const SourceHealth& health);
std::vector<SourceHealth> LoadSourceHealth(Database& db);
// Forgets sources whose files are gone.
void KeepOnlySources(Database& db, const std::vector<std::string>& names);

// One line: "NAME ok|failing|stale|wrong market=... items/day=N ...".
std::string FormatSourceHealth(const SourceHealth& health, std::int64_t now);

} // namespace pelorind::ingest
