#pragma once

#include <cstdint>

namespace pelorind {

class Database;

struct SeedOptions {
    std::uint64_t seed = 1;
    int listings = 200000;
    int markets = 300;
    std::int64_t now = 0; // Unix seconds; listings span the 60 days before
    int spanDays = 60;
};

// True when no sample world (no market) is stored yet.
bool WorldIsEmpty(Database& db);

// Writes the whole sample world in one transaction: markets, the category
// tree, listings in registration order with their keyword indexes built
// after the rows, the deny list and a few notices. Refuses a database that
// already holds a world.
void SeedWorld(Database& db, const SeedOptions& options);

} // namespace pelorind
