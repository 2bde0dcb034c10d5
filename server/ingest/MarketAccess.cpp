/*
 * Keeps the ingestion tables, the markets that may push, and the tokens they push with. A market
 * is added once by name and gets the next id after the largest in use. A token is 32 random bytes,
 * shown once in hex with a prefix, and only its BLAKE2b hash is stored. MarketForToken therefore
 * hashes what it is given and looks for a live row with that hash. Revoking stamps a market's live
 * tokens with a time rather than deleting them.
 */
#include "server/ingest/MarketAccess.h"

#include "server/store/Database.h"

#include <sodium.h>
#include <stdexcept>

namespace pelorind::ingest {
namespace {

// AddMarket refuses any id above this.
constexpr int kMaxMarketId = 9999; // MarketID has at most four digits
constexpr std::size_t kTokenBytes = 32;

// sodium_bin2hex writes a NUL after the hex digits, so the buffer has one extra byte that pop_back
// drops: 32 bytes give 64 characters.
std::string Hex(const unsigned char* bytes, std::size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

// Tokens carry 256 random bits, so a fast unsalted hash keeps them as safe
// as a slow one would, and a look-up stays one index probe.
std::string TokenHash(std::string_view token) {
    // crypto_generichash_BYTES is 32, so the stored hash is 64 hex characters.
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return Hex(hash, sizeof hash);
}

} // namespace

void MigrateIngestSchema(Database& db) {
    // The first string creates the token and remembered-listing tables, the second the sources
    // table; both go to Migrate under the name ingest, in this order.
    static const std::vector<std::string> steps = {
        R"sql(
CREATE TABLE ingest_tokens(
  token_hash TEXT PRIMARY KEY,
  market_id INTEGER NOT NULL REFERENCES markets(market_id),
  issued_at INTEGER NOT NULL,
  revoked_at INTEGER);
CREATE INDEX ingest_tokens_market ON ingest_tokens(market_id);
CREATE TABLE ingest_listings(
  market_id INTEGER NOT NULL,
  external_id TEXT NOT NULL,
  listing_id INTEGER NOT NULL,
  state TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(market_id, external_id));
)sql",
        R"sql(
CREATE TABLE ingest_sources(
  name TEXT PRIMARY KEY,
  market TEXT NOT NULL,
  url TEXT NOT NULL,
  kind TEXT NOT NULL,
  last_attempt INTEGER NOT NULL,
  last_success INTEGER NOT NULL,
  last_error_at INTEGER NOT NULL,
  last_error TEXT NOT NULL,
  failures INTEGER NOT NULL,
  first_failure_at INTEGER NOT NULL,
  broken INTEGER NOT NULL,
  items_total INTEGER NOT NULL,
  day_start INTEGER NOT NULL,
  items_day INTEGER NOT NULL,
  interval_s INTEGER NOT NULL);
)sql",
    };
    db.Migrate("ingest", steps);
}

MarketAdded AddMarket(Database& db, std::string_view nameCp949, int grade) {
    MarketAdded added;
    db.Transaction([&] {
        // The look-up and the insert run in the same transaction.
        if (auto market = FindMarket(db, nameCp949)) {
            added = {market->id, false};
            return;
        }
        const std::int64_t id =
            db.QueryInt("SELECT COALESCE(MAX(market_id), 0) + 1 FROM markets").value_or(1);
        if (id > kMaxMarketId) {
            throw std::runtime_error("every market id is taken");
        }
        // The new market goes to the end of the ranking: with three markets its rank_pos is 4.
        const std::int64_t rankPos = db.QueryInt("SELECT COUNT(*) + 1 FROM markets").value_or(1);
        db.Cached("INSERT INTO markets(market_id, name, url, rank_pos, grade, login_kind, "
                  "safe_dealing) VALUES(?, ?, '', ?, ?, 0, 0)")
            .BindAll(id, nameCp949, rankPos, grade)
            .Run();
        added = {static_cast<int>(id), true};
    });
    return added;
}

std::optional<PushingMarket> FindMarket(Database& db, std::string_view nameCp949) {
    Statement& s = db.Cached("SELECT market_id, name FROM markets WHERE name = ?");
    s.Bind(1, nameCp949);
    std::optional<PushingMarket> market;
    if (s.Step()) {
        market = PushingMarket{static_cast<int>(s.Int(0)), s.Text(1)};
    }
    // Reset lets the next call bind and step the cached statement again.
    s.Reset();
    return market;
}

std::string IssueToken(Database& db, const PushingMarket& market, std::int64_t now) {
    // Random bytes are drawn only after libsodium has started.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot start");
    }
    unsigned char bytes[kTokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    // The token is plm_ followed by 64 hex digits, 68 characters in all; the caller sees it only
    // here.
    std::string token = "plm_" + Hex(bytes, sizeof bytes);
    db.Cached("INSERT INTO ingest_tokens(token_hash, market_id, issued_at) VALUES(?, ?, ?)")
        .BindAll(TokenHash(token), market.id, now)
        .Run();
    return token;
}

int RevokeTokens(Database& db, const PushingMarket& market, std::int64_t now) {
    db.Cached("UPDATE ingest_tokens SET revoked_at = ? WHERE market_id = ? AND revoked_at IS NULL")
        .BindAll(now, market.id)
        .Run();
    // Reports the rows changed by the update. Tokens already revoked don't match the WHERE clause
    // and aren't counted.
    return db.Changes();
}

std::optional<PushingMarket> MarketForToken(Database& db, std::string_view token) {
    // Empty or over-long input is turned away before hashing; a token from IssueToken is 68
    // characters.
    if (token.empty() || token.size() > 256) {
        return std::nullopt;
    }
    Statement& s = db.Cached("SELECT m.market_id, m.name FROM ingest_tokens t JOIN markets m "
                             "USING(market_id) WHERE t.token_hash = ? AND t.revoked_at IS NULL");
    s.Bind(1, TokenHash(token));
    std::optional<PushingMarket> market;
    if (s.Step()) {
        market = PushingMarket{static_cast<int>(s.Int(0)), s.Text(1)};
    }
    s.Reset();
    return market;
}

} // namespace pelorind::ingest
