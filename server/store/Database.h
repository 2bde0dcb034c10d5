#pragma once

#include "server/store/StorageBackend.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelorind {

// A prepared statement of either backend. Bind is 1-based; Column is
// 0-based. Parameters are written "?" (or "?N" for the N-th) whatever the
// backend. Texts are bound and read as code page 949 bytes.
class Statement {
public:
    explicit Statement(std::unique_ptr<StatementBackend> impl);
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
    std::unique_ptr<StatementBackend> impl_;
};

// One connection to the store, SQLite or PostgreSQL. Not shared between
// threads at the same time; ServerContext hands out one per user. Every
// failure surfaces as DatabaseError.
class Database {
public:
    // A SQLite database file, opened in WAL mode with a busy time-out.
    explicit Database(const std::string& path, int busyTimeoutMs = 5000);
    explicit Database(std::unique_ptr<DatabaseBackend> backend);
    // The store a location names (see StorageLocation).
    static std::unique_ptr<Database> Open(const StorageLocation& location);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Backend Kind() const { return backend_->Kind(); }

    void Exec(std::string_view sql);
    Statement Prepare(std::string_view sql);

    // Statements prepared once per connection and reused (keyed by SQL). The
    // oldest are finalised beyond a few hundred distinct texts.
    Statement& Cached(const std::string& sql);

    // Convenience for single-value queries; nullopt when no row.
    std::optional<std::int64_t> QueryInt(std::string_view sql);
    bool TableExists(std::string_view table);

    std::int64_t LastInsertId();
    bool InTransaction() const;
    // False once the connection is lost; the pool then drops it and the next
    // user gets a fresh one.
    bool Usable() const { return backend_->Usable(); }
    // Rewinds every cached statement, so none keeps a read snapshot open
    // (a handler that threw mid-iteration, say).
    void ResetCached();
    int Changes() const;

    // Runs body inside one write transaction; rolls back on exception.
    // Write transactions never run side by side, on either backend (SQLite's
    // BEGIN IMMEDIATE; on PostgreSQL a transaction-level advisory lock), so
    // a check followed by a write inside one body needs no more locking.
    void Transaction(const std::function<void()>& body);

    // Each component (core, member, watch, interest, ...) keeps its own
    // version in schema_migrations and applies the steps beyond it in one
    // transaction. steps[0] brings the component to version 1; steps are
    // only ever appended, never edited. Steps are written for SQLite; the
    // PostgreSQL backend translates their types (see PostgresDdl).
    void Migrate(std::string_view component, const std::vector<std::string>& steps);
    int SchemaVersion(std::string_view component);

    // Held while a node migrates and seeds: a second node started meanwhile
    // waits for the first instead of seeing a half-built schema (a session
    // advisory lock on PostgreSQL; SQLite's own locking suffices there).
    class SchemaLock {
    public:
        explicit SchemaLock(Database& db);
        ~SchemaLock();
        SchemaLock(const SchemaLock&) = delete;
        SchemaLock& operator=(const SchemaLock&) = delete;

    private:
        Database& db_;
    };

    DatabaseBackend& Engine() { return *backend_; }
    const std::string& Path() const { return backend_->Location(); }

private:
    std::unique_ptr<DatabaseBackend> backend_;
    std::deque<std::pair<std::string, Statement>> cache_;
};

} // namespace pelorind
