#pragma once

#include "server/store/Listing.h"
#include "server/store/MarketInfo.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pelorind {

class Database;

// Draws markets and listings from the vocabulary; the same seed gives the
// same world (only the registration times follow the clock).
class WorldGenerator {
public:
    explicit WorldGenerator(std::uint64_t seed) : rng_(seed) {}

    std::vector<MarketInfo> MakeMarkets(int count);

    // A listing of a random market registered at regTime. subjectUtf8
    // receives the subject as UTF-8 for the keyword indexes. The id is left
    // to the caller, and url holds the market's site until the caller makes
    // it the listing's (ListingUrl).
    Listing MakeListing(const std::vector<MarketInfo>& markets, std::int64_t regTime,
                        std::string& subjectUtf8);

private:
    int Uniform(int low, int high); // inclusive
    bool Chance(double p);

    std::mt19937_64 rng_;
};

// Grade of a market at rank position pos among count markets.
int MarketGrade(int pos, int count);

// "12,000원"; "0원" for 0.
std::string FormatPrice(std::int64_t won);

} // namespace pelorind
