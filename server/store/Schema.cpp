#include "server/store/Schema.h"

#include "server/store/Database.h"

#include <string>
#include <vector>

namespace pelorind {

namespace {

// Built once over all rows, a GIN index is many times faster than one
// maintained row by row: a bulk load drops and rebuilds them.
constexpr const char* kPostgresKeywordIndexes = R"sql(
CREATE INDEX IF NOT EXISTS listings_subject_trigram ON listings USING gin (subject gin_trgm_ops);
CREATE INDEX IF NOT EXISTS listings_subject_pairs ON listings USING gin (subject_pairs);
)sql";

// Arriving listings go straight into the keyword indexes instead of a
// pending list, which the unlucky insert (or search) that finds it full
// merges while it waits: a steady cost per listing instead of one arrival in
// a few hundred taking a tenth of a second with the write lock held.
constexpr const char* kPostgresKeywordIndexesWrittenDirectly = R"sql(
ALTER INDEX IF EXISTS listings_subject_trigram SET (fastupdate = off);
ALTER INDEX IF EXISTS listings_subject_pairs SET (fastupdate = off);
)sql";

} // namespace

void MigrateCoreSchema(Database& db) {
    // Texts are stored as code page 949 bytes. The two keyword indexes hold
    // UTF-8 copies of the subjects, because the FTS5 tokenizers read UTF-8;
    // they are contentless and keyed by listing_id.
    static const std::vector<std::string> steps = {
        R"sql(
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE markets(
  market_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  url TEXT NOT NULL,
  rank_pos INTEGER NOT NULL,
  grade INTEGER NOT NULL,
  login_kind INTEGER NOT NULL,
  safe_dealing INTEGER NOT NULL);
CREATE TABLE categories(
  category_id INTEGER PRIMARY KEY,
  parent_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  position INTEGER NOT NULL,
  is_all INTEGER NOT NULL DEFAULT 0);
CREATE TABLE listings(
  listing_id INTEGER PRIMARY KEY,
  market_id INTEGER NOT NULL REFERENCES markets(market_id),
  category1 INTEGER NOT NULL,
  category2 INTEGER NOT NULL,
  subject TEXT NOT NULL,
  url TEXT NOT NULL,
  price_text TEXT NOT NULL,
  price_value INTEGER NOT NULL,
  is_donation INTEGER NOT NULL,
  prepaid_phone INTEGER NOT NULL,
  cheat_number TEXT NOT NULL,
  cheat_count INTEGER NOT NULL,
  reg_time INTEGER NOT NULL,
  item_kind INTEGER NOT NULL,
  dealing_kind INTEGER NOT NULL,
  seller_kind INTEGER NOT NULL);
CREATE INDEX listings_donation ON listings(listing_id) WHERE is_donation = 1;
CREATE INDEX listings_cheat ON listings(listing_id) WHERE cheat_count > 0;
CREATE INDEX listings_reg_time ON listings(reg_time);
CREATE VIRTUAL TABLE listing_trigram USING fts5(subject, content='', detail='none', tokenize='trigram');
CREATE VIRTUAL TABLE listing_bigram USING fts5(pairs, content='', detail='none', tokenize='unicode61');
CREATE TABLE denied_keywords(keyword TEXT PRIMARY KEY);
CREATE TABLE search_log(
  search_id INTEGER PRIMARY KEY,
  keyword TEXT NOT NULL,
  searched_at INTEGER NOT NULL);
CREATE INDEX search_log_keyword ON search_log(keyword, search_id);
CREATE TABLE notices(
  notice_id INTEGER PRIMARY KEY,
  position INTEGER NOT NULL,
  link TEXT NOT NULL,
  text TEXT NOT NULL);
CREATE TABLE client_reports(
  report_id INTEGER PRIMARY KEY,
  address TEXT NOT NULL,
  os_version TEXT NOT NULL,
  client_version TEXT NOT NULL,
  reported_at INTEGER NOT NULL);
)sql",
    };
    db.Migrate("core", steps);
    if (db.Kind() == Backend::Postgres) {
        MigratePostgresKeywordSchema(db);
    }
}

void MigratePostgresKeywordSchema(Database& db) {
    // The keyword indexes of PostgreSQL live on listings itself (the
    // database is UTF-8, the connection code page 949): a pg_trgm GIN index
    // over the subject for words of three or more characters, and the
    // subject's character pairs, split as for listing_bigram, in a generated
    // column with a GIN index for two-character words. citext gives members
    // their e-mail addresses without regard to letter case.
    static const std::vector<std::string> steps = {
        R"sql(
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE EXTENSION IF NOT EXISTS citext;
CREATE FUNCTION listing_pairs(subject text) RETURNS text[]
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT COALESCE(array_agg(DISTINCT lower(substr(w, i, 2))), '{}')
  FROM regexp_split_to_table(subject, '[ \t\r\n]+') AS w,
       generate_series(1, char_length(w) - 1) AS i
$$;
ALTER TABLE listings ADD COLUMN subject_pairs text[]
  GENERATED ALWAYS AS (listing_pairs(subject)) STORED;
)sql" + std::string(kPostgresKeywordIndexes),
        kPostgresKeywordIndexesWrittenDirectly,
    };
    db.Migrate("keywords_pg", steps);
}

void DropKeywordIndexesForBulkLoad(Database& db) {
    if (db.Kind() == Backend::Postgres) {
        db.Exec("DROP INDEX IF EXISTS listings_subject_trigram;"
                "DROP INDEX IF EXISTS listings_subject_pairs;");
    }
}

void RestoreKeywordIndexes(Database& db) {
    if (db.Kind() == Backend::Postgres) {
        db.Exec(kPostgresKeywordIndexes);
        db.Exec(kPostgresKeywordIndexesWrittenDirectly);
    }
}

} // namespace pelorind
