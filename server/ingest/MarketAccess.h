#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorind {
class Database;
}

namespace pelorind::ingest {

// The tables of ingestion: markets' push tokens (only their hashes) and the
// markets' own listing ids with the listing each became.
void MigrateIngestSchema(Database& db);

// A market that may push, as a token names it.
struct PushingMarket {
    int id = 0;
    std::string name; // code page 949
};

struct MarketAdded {
    int id = 0;
    bool created = false; // false: a market of that name was there already
};
// Adds a market of that name (code page 949) with grade 1 (top 15 %) to 4;
// a name already there is left as it is. Throws std::runtime_error when
// every market id (four digits) is taken.
MarketAdded AddMarket(Database& db, std::string_view nameCp949, int grade);
std::optional<PushingMarket> FindMarket(Database& db, std::string_view nameCp949);

// A new random token for the market, which pushes with it from now on
// alongside any earlier ones. Only its hash is stored.
std::string IssueToken(Database& db, const PushingMarket& market, std::int64_t now);
// Revokes every token of the market; returns how many were live.
int RevokeTokens(Database& db, const PushingMarket& market, std::int64_t now);
// The market a live token belongs to.
std::optional<PushingMarket> MarketForToken(Database& db, std::string_view token);

} // namespace pelorind::ingest
