#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pelorind {

// Every storage failure surfaces as this exception; the dispatcher turns it
// into an error reply, so a handler never has to check return codes.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A prepared statement. Bind is 1-based as in SQLite; Column is 0-based.
// Texts are bound and read as bytes (code page 949 stays untouched).
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, std::int64_t> && !std::is_same_v<T, int> &&
             !std::is_same_v<T, bool>) Statement& Bind(int index, T value) {
        return Bind(index, static_cast<std::int64_t>(value));
    }
    Statement& Bind(int index, double value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, const std::string& text) {
        return Bind(index, std::string_view(text));
    }
    Statement& BindBlob(int index, std::string_view bytes);
    Statement& BindNull(int index);

    // Binds every argument in order from index 1.
    template <typename... Args> Statement& BindAll(Args&&... args) {
        int index = 0;
        (Bind(++index, std::forward<Args>(args)), ...);
        return *this;
    }

    // True while a row is available; false when done.
    bool Step();
    // Runs to completion, ignoring rows.
    void Run();
    // Clears bindings and rewinds for the next use.
    void Reset();

    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;
    int ColumnCount() const;

private:
    friend class Database;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// One SQLite connection, opened in WAL mode with a busy time-out. Not shared
// between threads at the same time; ServerContext hands out one per user.
class Database {
public:
    explicit Database(const std::string& path, int busyTimeoutMs = 5000);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(std::string_view sql);
    Statement Prepare(std::string_view sql);

    // Statements prepared once per connection and reused (keyed by SQL). The
    // oldest are finalised beyond a few hundred distinct texts.
    Statement& Cached(const std::string& sql);

    // Convenience for single-value queries; nullopt when no row.
    std::optional<std::int64_t> QueryInt(std::string_view sql);
    bool TableExists(std::string_view table);

    std::int64_t LastInsertId() const;
    bool InTransaction() const;
    // Rewinds every cached statement, so none keeps a read snapshot open
    // (a handler that threw mid-iteration, say).
    void ResetCached();
    int Changes() const;

    // Runs body inside BEGIN IMMEDIATE ... COMMIT; rolls back on exception.
    void Transaction(const std::function<void()>& body);

    // Each component (core, member, watch, interest, ...) keeps its own
    // version in schema_migrations and applies the steps beyond it in one
    // transaction. steps[0] brings the component to version 1; steps are
    // only ever appended, never edited.
    void Migrate(std::string_view component, const std::vector<std::string>& steps);
    int SchemaVersion(std::string_view component);

    sqlite3* Handle() const { return db_; }
    const std::string& Path() const { return path_; }

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    std::deque<std::pair<std::string, Statement>> cache_;
};

} // namespace pelorind
