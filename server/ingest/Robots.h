#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelorind::ingest {

// The rules of a robots.txt for one crawler: the group naming it, else the
// "*" group. Allow and Disallow are path prefixes ("*" inside and "$" at
// the end as the de-facto standard has them); the longest matching rule
// decides, Allow on a tie; no rule matching allows.
class RobotsRules {
public:
    static RobotsRules Parse(std::string_view text, std::string_view agent);
    static RobotsRules AllowAll() { return {}; }
    static RobotsRules DenyAll();

    bool Allows(std::string_view pathAndQuery) const;

private:
    std::vector<std::pair<bool, std::string>> rules_; // allow?, pattern
};

} // namespace pelorind::ingest
