/*
 * Keeps each source's health record in the ingest_sources table and renders it as one status line.
 * SaveSourceHealth upserts by name, and LoadSourceHealth reads every row back in name order.
 * KeepOnlySources deletes the rows whose names are not in the given list. The market and last
 * error are stored in code page 949 and converted back to UTF-8 when read.
 */
#include "server/ingest/SourceHealth.h"

#include "core/common/Cp949.h"
#include "server/store/Database.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace pelorind::ingest {
namespace {

// Renders Unix seconds as UTC in ISO 8601 form; 0 stands for an event that has not happened and
// prints never.
std::string Time(std::int64_t t) {
    if (t == 0) {
        return "never";
    }
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// Escapes quotes and backslashes and turns line breaks into spaces, so a market name or error
// message cannot split the status line or end its quoted text early.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    return out + "\"";
}

} // namespace

bool SourceHealth::Stale(std::int64_t now) const {
    // Counted from the first of the current run of failures: a first failure at 1000 and now 4600
    // give 3600, so the source is stale.
    return failures > 0 && now - firstFailureAt >= kStaleAfterSeconds;
}

void SourceHealth::CountItems(std::int64_t stored, std::int64_t now) {
    // The window restarts only when a count arrives a full day after it began; with dayStart still
    // 0, any now of 86400 or more restarts it.
    if (now - dayStart >= 86400) {
        dayStart = now;
        itemsDay = 0;
    }
    itemsDay += stored;
    itemsTotal += stored;
}

void SaveSourceHealth(Database& db, const SourceHealth& h) {
    // Texts of the database are code page 949 like every other.
    db.Cached("INSERT INTO ingest_sources(name, market, url, kind, last_attempt, last_success, "
              "last_error_at, last_error, failures, first_failure_at, broken, items_total, "
              "day_start, items_day, interval_s) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
              "ON CONFLICT(name) DO UPDATE SET market = excluded.market, url = excluded.url, "
              "kind = excluded.kind, last_attempt = excluded.last_attempt, "
              "last_success = excluded.last_success, last_error_at = excluded.last_error_at, "
              "last_error = excluded.last_error, failures = excluded.failures, "
              "first_failure_at = excluded.first_failure_at, broken = excluded.broken, "
              "items_total = excluded.items_total, day_start = excluded.day_start, "
              "items_day = excluded.items_day, interval_s = excluded.interval_s")
        .BindAll(h.name, pelorin::Utf8ToCp949(h.market), h.url, h.kind, h.lastAttempt,
                 h.lastSuccess, h.lastErrorAt, pelorin::Utf8ToCp949(h.lastError), h.failures,
                 h.firstFailureAt, h.broken, h.itemsTotal, h.dayStart, h.itemsDay, h.interval)
        .Run();
}

std::vector<SourceHealth> LoadSourceHealth(Database& db) {
    Statement& s = db.Cached(
        "SELECT name, market, url, kind, last_attempt, last_success, last_error_at, last_error, "
        "failures, first_failure_at, broken, items_total, day_start, items_day, interval_s "
        "FROM ingest_sources ORDER BY name");
    std::vector<SourceHealth> all;
    while (s.Step()) {
        SourceHealth h;
        h.name = s.Text(0);
        h.market = pelorin::Cp949ToUtf8(s.Text(1));
        h.url = s.Text(2);
        h.kind = s.Text(3);
        h.lastAttempt = s.Int(4);
        h.lastSuccess = s.Int(5);
        h.lastErrorAt = s.Int(6);
        h.lastError = pelorin::Cp949ToUtf8(s.Text(7));
        h.failures = static_cast<int>(s.Int(8));
        h.firstFailureAt = s.Int(9);
        h.broken = static_cast<int>(s.Int(10));
        h.itemsTotal = s.Int(11);
        h.dayStart = s.Int(12);
        h.itemsDay = s.Int(13);
        h.interval = static_cast<int>(s.Int(14));
        all.push_back(std::move(h));
    }
    // Resetting lets the cached statement be stepped again by the next call, including the one
    // KeepOnlySources makes.
    s.Reset();
    return all;
}

void KeepOnlySources(Database& db, const std::vector<std::string>& names) {
    for (const SourceHealth& h : LoadSourceHealth(db)) {
        if (std::find(names.begin(), names.end(), h.name) == names.end()) {
            db.Cached("DELETE FROM ingest_sources WHERE name = ?").Bind(1, h.name).Run();
        }
    }
}

std::string FormatSourceHealth(const SourceHealth& h, std::int64_t now) {
    // The first matching case wins. An empty kind marks a file that could not be read, stale
    // outranks failing, and a source never yet fetched successfully is waiting.
    const char* state = h.kind.empty()       ? "wrong"
                        : h.Stale(now)       ? "stale"
                        : h.failures > 0     ? "failing"
                        : h.lastSuccess == 0 ? "waiting"
                                             : "ok";
    std::ostringstream out;
    out << h.name << " " << state;
    if (!h.kind.empty()) {
        // items/day shows 0 once the window is a day old, because CountItems only restarts the
        // window when the next listings arrive.
        out << " market=" << Quoted(h.market) << " kind=" << h.kind
            << " last-success=" << Time(h.lastSuccess) << " failures=" << h.failures
            << " items/day=" << (now - h.dayStart < 86400 ? h.itemsDay : 0)
            << " items=" << h.itemsTotal << " broken=" << h.broken << " interval=" << h.interval
            << "s";
    }
    // A last error stays on the line after recovery, with its time, because Succeeded does not
    // clear it.
    if (!h.lastError.empty()) {
        out << " last-error=" << Time(h.lastErrorAt) << " " << Quoted(h.lastError);
    }
    return out.str();
}

} // namespace pelorind::ingest
