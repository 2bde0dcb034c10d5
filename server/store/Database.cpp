#include "store/Database.h"

#include <sqlite3.h>

namespace pelorind {
namespace {

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    std::string message(what);
    if (db != nullptr) {
        message.append(": ").append(sqlite3_errmsg(db));
    }
    throw DatabaseError(message);
}

} // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr) != SQLITE_OK) {
        Fail(db, std::string("prepare ").append(sql));
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::Bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

bool Statement::Step() {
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

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
double Statement::Real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::Text(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

Database::Database(const std::string& path, int busyTimeoutMs) : path_(path) {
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
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=ON");
    Exec("PRAGMA temp_store=MEMORY");
    Exec("PRAGMA cache_size=-32000");
    // Reads straight from the mapped file instead of a read() per page.
    Exec("PRAGMA mmap_size=1073741824");
}

Database::~Database() {
    cache_.clear();
    sqlite3_close_v2(db_);
}

void Database::Exec(std::string_view sql) {
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = "exec: ";
        message.append(error != nullptr ? error : "unknown error");
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

Statement Database::Prepare(std::string_view sql) {
    return Statement(db_, sql);
}

Statement& Database::Cached(const std::string& sql) {
    for (auto& [text, statement] : cache_) {
        if (text == sql) {
            statement.Reset();
            return statement;
        }
    }
    if (cache_.size() >= 256) {
        cache_.pop_front();
    }
    cache_.emplace_back(sql, Statement(db_, sql));
    return cache_.back().second;
}

std::optional<std::int64_t> Database::QueryInt(std::string_view sql) {
    Statement statement = Prepare(sql);
    if (!statement.Step() || statement.IsNull(0)) {
        return std::nullopt;
    }
    return statement.Int(0);
}

bool Database::TableExists(std::string_view table) {
    Statement statement =
        Prepare("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?");
    statement.Bind(1, table);
    return statement.Step();
}

std::int64_t Database::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}
int Database::Changes() const {
    return sqlite3_changes(db_);
}
bool Database::InTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

void Database::ResetCached() {
    for (auto& entry : cache_) {
        sqlite3_reset(entry.second.stmt_);
    }
}

void Database::Transaction(const std::function<void()>& body) {
    Exec("BEGIN IMMEDIATE");
    try {
        body();
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

int Database::SchemaVersion(std::string_view component) {
    if (!TableExists("schema_migrations")) {
        return 0;
    }
    Statement statement = Prepare("SELECT version FROM schema_migrations WHERE component = ?");
    statement.Bind(1, component);
    return statement.Step() ? static_cast<int>(statement.Int(0)) : 0;
}

void Database::Migrate(std::string_view component, const std::vector<std::string>& steps) {
    Exec("CREATE TABLE IF NOT EXISTS schema_migrations("
         "component TEXT PRIMARY KEY, version INTEGER NOT NULL)");
    Transaction([&] {
        // Read inside the write transaction so two processes never apply
        // the same step twice.
        int version = SchemaVersion(component);
        if (version > static_cast<int>(steps.size())) {
            throw DatabaseError("database schema of " + std::string(component) +
                                " is newer than this program");
        }
        for (; version < static_cast<int>(steps.size()); ++version) {
            Exec(steps[static_cast<std::size_t>(version)]);
        }
        Statement update =
            Prepare("INSERT INTO schema_migrations(component, version) VALUES(?, ?) "
                    "ON CONFLICT(component) DO UPDATE SET version = excluded.version");
        update.Bind(1, component).Bind(2, version).Run();
    });
}

} // namespace pelorind
