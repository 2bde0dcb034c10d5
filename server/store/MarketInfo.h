#pragma once

#include <string>

namespace pelorind {

// A market as the store, the generator and the feeder know it (texts code page 949).
struct MarketInfo {
    int id = 0;
    std::string name;
    std::string url;
    int rankPos = 0; // 1 is the best market
    int grade = 4;   // 1 top 15%, 2 top 30%, 3 top 50%, 4 the rest
    int loginKind = 0;
    int safeDealing = 0;
};

} // namespace pelorind
