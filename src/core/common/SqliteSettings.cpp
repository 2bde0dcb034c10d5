/*
 * Keeps the settings tree in one SQLite file with two tables: settings_key holds key paths, and
 * settings_value holds (path, name, type, data) rows; both compare without regard to case. Each
 * backend call builds a Database, which creates the folder, opens the file, sets WAL and the busy
 * time-out, and ensures the tables exist. The call then runs single-use Statements, mostly inside
 * a BEGIN IMMEDIATE transaction, and closes the file at scope exit. Key paths lose their leading
 * and trailing backslashes before any query. Writes go through Modify, which swallows every
 * exception, and Read reports false on any failure.
 */
#include "core/common/SqliteSettings.h"

#include <charconv>
#include <cstdlib>
#include <sqlite3.h>
#include <system_error>
#include <utility>

namespace pelorin {
namespace {

// Each call waits up to ten seconds for another connection's lock before a statement fails with a
// busy error, which callers treat like any other failure.
constexpr int kBusyTimeoutMs = 10000;

// Stored type numbers.
int TypeNumber(SettingsBackend::Type type) {
    switch (type) {
    case SettingsBackend::Type::String:
        return 1;
    case SettingsBackend::Type::Integer:
        return 2;
    case SettingsBackend::Type::Binary:
        return 3;
    }
    return 0;
}

// Owns one prepared statement for a single use; a failed prepare leaves stmt_ null, which makes
// the object test false and makes Step return SQLITE_ERROR.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    void Bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, and the length is passed, so the
        // view need not outlive the call or end in a zero.
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int i, std::string_view bytes) {
        // A zero-length blob must stay a blob, not become NULL.
        if (bytes.empty())
            sqlite3_bind_zeroblob(stmt_, i, 0);
        else
            sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
    }
    void Bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// One open database for the length of one call.
class Database {
public:
    enum class Purpose { Read, Write };

    Database(const std::filesystem::path& file, Purpose purpose) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        Open(file);
        // A file that is not a database at all (overwritten, truncated
        // header) would keep every preference at its default for good: a
        // write moves it aside and starts a fresh store. Reads leave it alone.
        if (!db_ && purpose == Purpose::Write && lastError_ == SQLITE_NOTADB) {
            std::filesystem::path aside = file;
            aside += ".corrupt";
            std::filesystem::rename(file, aside, ec);
            // The old file's -wal and -shm companions are removed so the fresh file is not opened
            // beside them.
            for (const char* suffix : {"-wal", "-shm"}) {
                std::filesystem::path side = file;
                side += suffix;
                std::filesystem::remove(side, ec);
            }
            Open(file);
        }
    }
    ~Database() { Close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    explicit operator bool() const { return db_ != nullptr; }
    sqlite3* get() const { return db_; }

    // Keeps the result code in lastError_, which the constructor reads to tell a non-database file
    // from other open failures.
    bool Exec(const char* sql) {
        if (!db_)
            return false;
        lastError_ = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        return lastError_ == SQLITE_OK;
    }

    // Runs body inside BEGIN IMMEDIATE ... COMMIT; rolls back when it fails.
    template <typename F> bool Transaction(F&& body) {
        // IMMEDIATE takes the write lock at once, so a writer that must wait does its waiting
        // through the busy time-out before any of its statements run.
        if (!Exec("BEGIN IMMEDIATE"))
            return false;
        if (!body() || !Exec("COMMIT")) {
            Exec("ROLLBACK");
            return false;
        }
        return true;
    }

private:
    void Open(const std::filesystem::path& file) {
        const std::u8string name = file.u8string(); // SQLite takes UTF-8 file names
        // NOMUTEX is enough because each connection lives for one call on one thread.
        if (sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can hand back a handle even when it fails, so its error code is kept
            // before Close releases it.
            lastError_ = db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
            Close();
            return;
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // journal_mode is persistent in the file; asking again is cheap. If
        // another connection holds a lock the mode simply stays as it was.
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        // On a file that is not a database, the open succeeds and these statements fail instead;
        // the code this one leaves, SQLITE_NOTADB, is what the constructor sees. Any failure here
        // closes the handle so that the object tests false.
        if (!Exec("CREATE TABLE IF NOT EXISTS settings_key ("
                  " path TEXT NOT NULL PRIMARY KEY COLLATE NOCASE);"
                  "CREATE TABLE IF NOT EXISTS settings_value ("
                  " path TEXT NOT NULL COLLATE NOCASE,"
                  " name TEXT NOT NULL COLLATE NOCASE,"
                  " type INTEGER NOT NULL,"
                  " data BLOB,"
                  " PRIMARY KEY (path, name))"))
            Close();
    }
    void Close() {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* db_ = nullptr;
    int lastError_ = SQLITE_OK;
};

bool InsertKey(Database& db, const std::string& path) {
    // OR IGNORE makes an existing key count as success, because both cases end in SQLITE_DONE.
    Statement s(db.get(), "INSERT OR IGNORE INTO settings_key(path) VALUES (?1)");
    if (!s)
        return false;
    s.Bind(1, path);
    return s.Step() == SQLITE_DONE;
}

bool KeyExists(Database& db, const std::string& path) {
    Statement s(db.get(), "SELECT 1 FROM settings_key WHERE path = ?1");
    if (!s)
        return false;
    s.Bind(1, path);
    return s.Step() == SQLITE_ROW;
}

std::string EnvOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

// Only backslashes at either end are removed: "\Software\Pelorin\" gives "Software\Pelorin", and
// "\" gives "", the root.
std::string NormalizeSettingsKey(std::string_view key) {
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    return std::string(key);
}

SqliteSettingsBackend::SqliteSettingsBackend(std::filesystem::path databaseFile)
    : file_(std::move(databaseFile)) {
}

// Example: with only HOME=/home/u set, the file is /home/u/.config/pelorin/settings.sqlite3. An
// XDG_CONFIG_HOME that does not start with '/' is skipped, and without HOME the base is the
// current folder.
std::filesystem::path SqliteSettingsBackend::DefaultDatabaseFile() {
    constexpr const char* kFileName = "settings.sqlite3";
    if (std::string dir = EnvOr("PELORIN_CONFIG_DIR"); !dir.empty())
        return std::filesystem::path(dir) / kFileName;
    if (std::string xdg = EnvOr("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/')
        return std::filesystem::path(xdg) / "pelorin" / kFileName;
    const std::string home = EnvOr("HOME");
    const std::filesystem::path base =
        home.empty() ? std::filesystem::path(".") : std::filesystem::path(home);
    return base / ".config" / "pelorin" / kFileName;
}

std::filesystem::path SqliteSettingsBackend::File() const {
    // An empty file_ is resolved again on each call, so a changed environment takes effect at the
    // next call.
    return file_.empty() ? DefaultDatabaseFile() : file_;
}

template <class Change> void SqliteSettingsBackend::Modify(std::string_view key, Change change) {
    // The catch-all turns filesystem, allocation or other exceptions into a silent no-op, and
    // change always gets the normalized path.
    try {
        Database db(File(), Database::Purpose::Write);
        if (!db)
            return;
        change(db, NormalizeSettingsKey(key));
    } catch (...) {
    }
}

bool SqliteSettingsBackend::Read(std::string_view key, std::string_view name, Type type,
                                 std::string& value) {
    try {
        // Purpose::Read leaves a non-database file where it is; only a write moves it aside.
        Database db(File(), Database::Purpose::Read);
        if (!db)
            return false;
        const std::string path = NormalizeSettingsKey(key);
        bool found = false;
        {
            Statement s(db.get(),
                        "SELECT type, data FROM settings_value WHERE path = ?1 AND name = ?2");
            if (!s)
                return false;
            s.Bind(1, path);
            s.Bind(2, name);
            // A row of another type counts as absent: a name written as a String reads as not
            // found through Integer, so ReadSettingInteger returns its default.
            if (s.Step() == SQLITE_ROW && sqlite3_column_int(s.get(), 0) == TypeNumber(type)) {
                sqlite3_stmt* st = s.get();
                if (type == Type::Integer) {
                    // A data column that is not an integer is not reported; the 64-bit value is
                    // narrowed to 32 bits before it becomes decimal text.
                    if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
                        value =
                            std::to_string(static_cast<std::int32_t>(sqlite3_column_int64(st, 1)));
                        found = true;
                    }
                } else {
                    // SQLite returns a null pointer for a zero-length blob, so "" stands in and
                    // the value comes back empty rather than absent.
                    const void* data = sqlite3_column_blob(st, 1);
                    const int size = sqlite3_column_bytes(st, 1);
                    value.assign(static_cast<const char*>(data ? data : ""),
                                 static_cast<std::size_t>(size));
                    found = true;
                }
            }
        }
        // Opening a key creates it, for reads too.
        if (!found && !KeyExists(db, path))
            db.Transaction([&] { return InsertKey(db, path); });
        return found;
    } catch (...) {
        return false;
    }
}

void SqliteSettingsBackend::Write(std::string_view key, std::string_view name, Type type,
                                  std::string_view value) {
    // The key row is inserted first; the upsert then replaces both type and data, so writing an
    // Integer over a String value changes its type.
    Modify(key, [&](Database& db, const std::string& path) {
        db.Transaction([&] {
            if (!InsertKey(db, path))
                return false;
            Statement s(
                db.get(),
                "INSERT INTO settings_value(path, name, type, data) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT(path, name) DO UPDATE SET type = excluded.type, data = excluded.data");
            if (!s)
                return false;
            s.Bind(1, path);
            s.Bind(2, name);
            s.Bind(3, std::int64_t{TypeNumber(type)});
            if (type == Type::Integer) {
                std::int32_t v = 0;
                // The value arrives as decimal text such as "-5" and is bound as an integer.
                std::from_chars(value.data(), value.data() + value.size(), v);
                s.Bind(4, std::int64_t{v});
            } else {
                s.BindBlob(4, value);
            }
            return s.Step() == SQLITE_DONE;
        });
    });
}

// Deleting also creates the key, as opening does; a name that is not there still ends in
// SQLITE_DONE, so the call counts as done.
void SqliteSettingsBackend::Delete(std::string_view key, std::string_view name) {
    Modify(key, [&](Database& db, const std::string& path) {
        db.Transaction([&] {
            if (!InsertKey(db, path))
                return false;
            Statement s(db.get(), "DELETE FROM settings_value WHERE path = ?1 AND name = ?2");
            if (!s)
                return false;
            s.Bind(1, path);
            s.Bind(2, name);
            return s.Step() == SQLITE_DONE;
        });
    });
}

void SqliteSettingsBackend::DeleteKey(std::string_view key) {
    Modify(key, [&](Database& db, const std::string& path) {
        if (path.empty())
            return; // never the root itself
        db.Transaction([&] {
            // The key, its values and every key below it.
            const char* sqls[] = {
                "DELETE FROM settings_value WHERE path = ?1 OR "
                " (length(path) > length(?1) AND substr(path, 1, length(?1) + 1) = (?1 || '\\') "
                "COLLATE NOCASE)",
                "DELETE FROM settings_key WHERE path = ?1 OR "
                " (length(path) > length(?1) AND substr(path, 1, length(?1) + 1) = (?1 || '\\') "
                "COLLATE NOCASE)",
            };
            // Prefix match: for "Software\Pelorin", both statements remove "Software\Pelorin" and
            // "software\pelorin\Sub" but not "Software\PelorinX", since the next character must be
            // a backslash. Both run in one transaction, so a failure in either undoes both.
            for (const char* sql : sqls) {
                Statement s(db.get(), sql);
                if (!s)
                    return false;
                s.Bind(1, path);
                if (s.Step() != SQLITE_DONE)
                    return false;
            }
            return true;
        });
    });
}

void SqliteSettingsBackend::EnsureKey(std::string_view key) {
    Modify(key, [&](Database& db, const std::string& path) {
        if (!KeyExists(db, path))
            db.Transaction([&] { return InsertKey(db, path); });
    });
}

} // namespace pelorin
