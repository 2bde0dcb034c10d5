#pragma once

#include "store/Listing.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pelorind {

class Database;

// A market as the generator and the feeder know it (texts code page 949).
struct MarketInfo {
    int id = 0;
    std::string name;
    std::string url;
    int rankPos = 0; // 1 is the best market
    int grade = 4;   // 1 top 15%, 2 top 30%, 3 top 50%, 4 the rest
    int loginKind = 0;
    int safeDealing = 0;
};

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
