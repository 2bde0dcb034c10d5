// The embedded backend: one SQLite file in WAL mode.
#include "server/store/StorageBackend.h"

#include <sqlite3.h>
#include <utility>

namespace pelorind {
namespace {

// Appends the connection's current error text when there is a connection, then throws. It is
// shared by prepare and bind failures.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    std::string message(what);
    if (db != nullptr) {
        message.append(": ").append(sqlite3_errmsg(db));
    }
    throw DatabaseError(message);
}

class SqliteStatement final : public StatementBackend {
public:
    // When cached, SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused. A
    // failed prepare throws with the SQL text in the message.
    SqliteStatement(sqlite3* db, std::string_view sql, bool cached) : db_(db) {
        if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                               cached ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_,
                               nullptr) != SQLITE_OK) {
            Fail(db, std::string("prepare ").append(sql));
        }
    }
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void BindInt(int index, std::int64_t value) override {
        Check(sqlite3_bind_int64(stmt_, index, value));
    }
    void BindReal(int index, double value) override {
        Check(sqlite3_bind_double(stmt_, index, value));
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the viewed text need not
    // outlive the call.
    void BindText(int index, std::string_view text) override {
        Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
    }
    void BindBlob(int index, std::string_view bytes) override {
        Check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(stmt_, index)); }

    // Returns true for a row and false when done. On any other code the message is read first,
    // then the statement is reset so a later use starts from the beginning.
    bool Step() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        const std::string message = std::string("step: ") + sqlite3_errmsg(db_);
        sqlite3_reset(stmt_);
        throw DatabaseError(message);
    }
    void Rewind() override { sqlite3_reset(stmt_); }
    void Reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t Int(int column) const override { return sqlite3_column_int64(stmt_, column); }
    double Real(int column) const override { return sqlite3_column_double(stmt_, column); }
    // Reading the column as a blob returns the stored bytes unconverted, embedded zeros included.
    // A NULL or empty value yields an empty string.
    std::string Text(int column) const override {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
    }
    bool IsNull(int column) const override {
        return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
    }
    int ColumnCount() const override { return sqlite3_column_count(stmt_); }

private:
    // Any bind result other than SQLITE_OK throws, for example an index with no matching
    // parameter.
    void Check(int rc) {
        if (rc != SQLITE_OK) {
            Fail(db_, "bind");
        }
    }
    // Borrowed from the backend; statements never close it.
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteBackend final : public DatabaseBackend {
public:
    // NOMUTEX leaves the connection unserialized by SQLite, so only one thread may use it at a
    // time. A failed open can still return a handle, which is closed after its message is read.
    SqliteBackend(const std::string& path, int busyTimeoutMs) : path_(path) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string message = "open " + path;
            if (db_ != nullptr) {
                message.append(": ").append(sqlite3_errmsg(db_));
                sqlite3_close(db_);
                db_ = nullptr;
            }
            throw DatabaseError(message);
        }
        // A locked database is retried for up to busyTimeoutMs before a call fails.
        sqlite3_busy_timeout(db_, busyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        // WAL lets readers go on while one writer writes; with it, synchronous=NORMAL syncs at
        // checkpoints rather than at every commit.
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        // Foreign keys are off by default for each new connection; the cascading deletes need them
        // on.
        Exec("PRAGMA foreign_keys=ON");
        Exec("PRAGMA temp_store=MEMORY");
        // A negative cache size counts KiB, so -32000 gives about 32 MB of page cache.
        Exec("PRAGMA cache_size=-32000");
        // Reads straight from the mapped file instead of a read() per page.
        Exec("PRAGMA mmap_size=1073741824");
    }
    // sqlite3_close_v2 defers the close while statements remain unfinalized.
    ~SqliteBackend() override { sqlite3_close_v2(db_); }
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    Backend Kind() const override { return Backend::Sqlite; }
    const std::string& Location() const override { return path_; }

    // The copy supplies the NUL terminator that sqlite3_exec needs. Several semicolon-separated
    // statements may run in one call.
    void Exec(std::string_view sql) override {
        const std::string text(sql);
        char* error = nullptr;
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = "exec: ";
            message.append(error != nullptr ? error : "unknown error");
            sqlite3_free(error);
            throw DatabaseError(message);
        }
    }
    std::unique_ptr<StatementBackend> Prepare(std::string_view sql, bool cached) override {
        return std::make_unique<SqliteStatement>(db_, sql, cached);
    }
    // A one-shot statement, finalized when it leaves scope. Views count as tables here.
    bool TableExists(std::string_view table) override {
        SqliteStatement statement(
            db_, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?", false);
        statement.BindText(1, table);
        return statement.Step();
    }
    std::int64_t LastInsertId() override { return sqlite3_last_insert_rowid(db_); }
    int Changes() const override { return sqlite3_changes(db_); }
    // Autocommit is off exactly while a BEGIN is open on this connection.
    bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    // IMMEDIATE takes the write lock at BEGIN, so a transaction cannot fail later when it would
    // otherwise upgrade from reading to writing.
    void BeginWrite() override { Exec("BEGIN IMMEDIATE"); }
    void Commit() override { Exec("COMMIT"); }
    // The result is ignored, so it can run during cleanup after an earlier failure.
    void Rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

} // namespace

std::unique_ptr<DatabaseBackend> OpenSqliteBackend(const std::string& path, int busyTimeoutMs) {
    return std::make_unique<SqliteBackend>(path, busyTimeoutMs);
}

} // namespace pelorind
