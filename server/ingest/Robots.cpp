/*
 * Reads a robots.txt into one list of allow and disallow patterns for a given agent, and answers
 * whether a path may be fetched. Parse walks the lines, grouping consecutive user-agent lines, and
 * keeps the rules of groups that name the agent or "*". Allows then picks the longest pattern that
 * Match accepts.
 */
#include "server/ingest/Robots.h"

#include <algorithm>
#include <cctype>

namespace pelorind::ingest {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// Pattern match with "*" (any run) and a final "$" (end of the path).
bool Match(std::string_view pattern, std::string_view path) {
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored) {
        pattern.remove_suffix(1);
    }
    // Greedy-free matching of the pieces between stars, left to right.
    std::size_t at = 0;
    // The first piece must be a prefix, and each middle piece is found at its leftmost place after
    // the previous one. With "$", the last piece must end the path: "/a*.php$" matches "/a/x.php",
    // with "/a" at 0 and ".php" as the suffix.
    bool first = true;
    for (std::size_t start = 0;;) {
        const std::size_t star = pattern.find('*', start);
        const std::string_view piece = pattern.substr(start, star - start);
        if (first) {
            if (path.substr(0, piece.size()) != piece) {
                return false;
            }
            at = piece.size();
            first = false;
        } else if (star == std::string_view::npos && anchored) {
            return path.size() >= at + piece.size() &&
                   path.substr(path.size() - piece.size()) == piece;
        } else {
            const std::size_t found = path.find(piece, at);
            if (found == std::string_view::npos) {
                return false;
            }
            at = found + piece.size();
        }
        if (star == std::string_view::npos) {
            // Without "$" it is enough that every piece is found, so patterns act as prefixes; a
            // trailing "*" leaves an empty last piece, which always matches.
            return !anchored || at == path.size();
        }
        start = star + 1;
    }
}

} // namespace

RobotsRules RobotsRules::DenyAll() {
    RobotsRules r;
    r.rules_.emplace_back(false, "/");
    return r;
}

RobotsRules RobotsRules::Parse(std::string_view text, std::string_view agent) {
    const std::string me = Lower(agent);
    RobotsRules mine, anyone;
    bool haveMine = false;
    bool groupIsMine = false, groupIsAnyone = false, inRules = false;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string key = Lower(Trim(line.substr(0, colon)));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (key == "user-agent") {
            // A user-agent line after rules starts a new group; consecutive user-agent lines share
            // the rules that follow them.
            if (inRules) {
                groupIsMine = groupIsAnyone = inRules = false;
            }
            const std::string name = Lower(value);
            if (name == "*") {
                groupIsAnyone = true;
            } else if (!name.empty() && me.find(name) != std::string::npos) {
                groupIsMine = haveMine = true;
            }
        } else if (key == "allow" || key == "disallow") {
            inRules = true;
            if (value.empty()) {
                continue; // "Disallow:" allows everything
            }
            const std::pair<bool, std::string> rule{key == "allow", std::string(value)};
            if (groupIsMine) {
                mine.rules_.push_back(rule);
            }
            if (groupIsAnyone) {
                anyone.rules_.push_back(rule);
            }
        }
    }
    // Once any group names the agent, only that agent's rules apply, even when its group holds
    // none.
    return haveMine ? mine : anyone;
}

bool RobotsRules::Allows(std::string_view path) const {
    std::size_t best = 0;
    bool allowed = true;
    for (const auto& [allow, pattern] : rules_) {
        // Length counts the pattern's text, "*" and "$" included. For "/p/ok/1" with Disallow "/p"
        // and Allow "/p/ok", the Allow wins, five characters against two.
        if (Match(pattern, path) && (pattern.size() > best || (pattern.size() == best && allow))) {
            best = pattern.size();
            allowed = allow;
        }
    }
    return allowed;
}

} // namespace pelorind::ingest
