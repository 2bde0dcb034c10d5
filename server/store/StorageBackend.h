#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelorind {

// Every storage failure surfaces as this exception; the dispatcher turns it
// into an error reply, so a handler never has to check return codes.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Backend { Sqlite, Postgres };

// Where the store lives: `--database sqlite:PATH` (the default, PATH being
// DATA/pelorind.db) or `--database postgresql://...` (a libpq connection
// URI; postgres:// is taken too).
struct StorageLocation {
    Backend backend = Backend::Sqlite;
    std::string target; // the SQLite file, or the PostgreSQL connection URI

    // Empty text: the SQLite file in the data folder. nullopt-like failure is
    // reported through error (left empty on success).
    static StorageLocation Parse(std::string_view text, const std::string& defaultSqlitePath,
                                 std::string& error);
    std::string Describe() const; // for logs; a password in a URI is masked
};

// One prepared statement of a backend. Parameters are 1-based, columns
// 0-based; texts are code page 949 bytes.
class StatementBackend {
public:
    virtual ~StatementBackend() = default;
    virtual void BindInt(int index, std::int64_t value) = 0;
    virtual void BindReal(int index, double value) = 0;
    virtual void BindText(int index, std::string_view text) = 0;
    virtual void BindBlob(int index, std::string_view bytes) = 0;
    virtual void BindNull(int index) = 0;
    virtual bool Step() = 0;
    // Back to the start, bindings kept.
    virtual void Rewind() = 0;
    // Back to the start, bindings cleared.
    virtual void Reset() = 0;
    virtual std::int64_t Int(int column) const = 0;
    virtual double Real(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    virtual int ColumnCount() const = 0;
};

// One connection of a backend.
class DatabaseBackend {
public:
    virtual ~DatabaseBackend() = default;
    virtual Backend Kind() const = 0;
    virtual const std::string& Location() const = 0;
    virtual void Exec(std::string_view sql) = 0;
    // cached: kept by the caller for reuse (a server-side prepared statement
    // where the backend has them).
    virtual std::unique_ptr<StatementBackend> Prepare(std::string_view sql, bool cached) = 0;
    virtual bool TableExists(std::string_view table) = 0;
    virtual std::int64_t LastInsertId() = 0;
    virtual int Changes() const = 0;
    virtual bool InTransaction() const = 0;
    virtual bool Usable() const { return true; }
    virtual void BeginWrite() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // A migration step written for SQLite, in this backend's dialect.
    virtual std::string TranslateDdl(std::string_view sqliteDdl) const {
        return std::string(sqliteDdl);
    }
    virtual void LockSchema() {}
    virtual void UnlockSchema() noexcept {}
};

std::unique_ptr<DatabaseBackend> OpenSqliteBackend(const std::string& path, int busyTimeoutMs);
std::unique_ptr<DatabaseBackend> OpenPostgresBackend(const std::string& uri);

} // namespace pelorind
