// The server-grade backend: PostgreSQL through libpqxx. The database keeps
// UTF-8, so the keyword indexes (pg_trgm) see real characters; texts are
// converted at this boundary (PostgresText), so the handlers bind and read
// the same code page 949 bytes as on SQLite, any bytes at all.
#include "server/store/PostgresBackend.h"

#include "server/store/PostgresSql.h"
#include "server/store/PostgresText.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <pqxx/pqxx>
#include <vector>

namespace pelorind {
namespace {

// Advisory lock keys: one for write transactions, one for migrating.
constexpr std::int64_t kWriteLock = 0x50454C4F52494E01;  // "PELORIN" 1
// The write key is taken per transaction in BeginWrite; the schema key is held for the session
// between LockSchema and UnlockSchema.
constexpr std::int64_t kSchemaLock = 0x50454C4F52494E02; // "PELORIN" 2

// Shared by every PgStatement in the process; atomic so statements built on different threads
// never draw the same name.
std::atomic<std::uint64_t> nextStatementName{1};

} // namespace

// Parameters are kept as text. The whole result is fetched on the first Step, and its rows are
// then walked in memory.
class PgStatement final : public StatementBackend {
public:
    // The SQL is converted to UTF-8 and to $N placeholders once. Only cached statements get a
    // server-side name; the others run unnamed through exec_params each time.
    PgStatement(PostgresBackend& db, std::string_view sql, bool cached)
        : db_(db), sql_(PostgresStatement(ToDatabaseText(sql))) {
        if (cached) {
            name_ = "s" + std::to_string(nextStatementName++);
        }
    }
    // Only a statement that was really prepared is dropped on the server, and Unprepare skips even
    // that while a transaction is open or the connection is broken.
    ~PgStatement() override {
        if (!name_.empty() && prepared_) {
            db_.Unprepare(name_);
        }
    }
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    void BindInt(int index, std::int64_t value) override { Set(index, std::to_string(value)); }
    void BindReal(int index, double value) override { Set(index, std::to_string(value)); }
    void BindText(int index, std::string_view text) override { Set(index, ToDatabaseText(text)); }
    // Uses bytea's hex input form: the bytes 01 AB become the text \x01ab.
    void BindBlob(int index, std::string_view bytes) override {
        static const char* const hex = "0123456789abcdef";
        std::string text = "\\x";
        for (unsigned char c : bytes) {
            text.push_back(hex[c >> 4]);
            text.push_back(hex[c & 15]);
        }
        Set(index, std::move(text));
    }
    void BindNull(int index) override { Set(index, std::nullopt); }

    bool Step() override {
        // Runs only on the first call after a bind, Rewind or Reset. A named statement is prepared
        // lazily, just before that first run.
        if (!executed_) {
            std::vector<const char*> values;
            values.reserve(params_.size());
            for (const auto& p : params_) {
                values.push_back(p ? p->c_str() : nullptr);
            }
            if (!name_.empty() && !prepared_) {
                db_.PrepareNamed(name_, sql_);
                prepared_ = true;
            }
            result_ = db_.Run(sql_, name_, values);
            executed_ = true;
            row_ = 0;
        } else if (row_ < result_.size()) {
            ++row_;
        }
        current_.reset();
        if (row_ >= result_.size()) {
            return false;
        }
        // Kept for the column reads: each pqxx row made anew copies the
        // result's shared pointers, twenty times a row.
        current_.emplace(result_[static_cast<pqxx::result::size_type>(row_)]);
        return true;
    }
    // Keeps the bound parameters so the same values can run again; Reset also forgets them.
    void Rewind() override {
        executed_ = false;
        current_.reset();
        result_.clear();
        row_ = 0;
    }
    void Reset() override {
        Rewind();
        params_.clear();
    }
    std::int64_t Int(int column) const override {
        const auto field = Field(column);
        if (field.is_null()) {
            return 0;
        }
        const char* text = field.c_str();
        // Boolean columns arrive as the text t or f and read as 1 or 0.
        if (text[0] == 't' || text[0] == 'f') {
            return text[0] == 't' ? 1 : 0; // booleans
        }
        return std::strtoll(text, nullptr, 10);
    }
    double Real(int column) const override {
        const auto field = Field(column);
        return field.is_null() ? 0.0 : std::strtod(field.c_str(), nullptr);
    }
    // Null reads as an empty string; other text goes back through FromDatabaseText to code page
    // 949.
    std::string Text(int column) const override {
        const auto field = Field(column);
        return field.is_null() ? std::string()
                               : FromDatabaseText(std::string_view(field.c_str(), field.size()));
    }
    bool IsNull(int column) const override { return Field(column).is_null(); }
    int ColumnCount() const override { return static_cast<int>(result_.columns()); }

private:
    // Binding after a run rewinds, so the next Step runs again with the new values. Indexes are
    // 1-based and the list grows to fit: binding index 3 first leaves 1 and 2 as nulls.
    void Set(int index, std::optional<std::string> value) {
        if (executed_) {
            Rewind();
        }
        if (index < 1) {
            throw DatabaseError("bind: parameter index out of range");
        }
        if (params_.size() < static_cast<std::size_t>(index)) {
            params_.resize(static_cast<std::size_t>(index));
        }
        params_[static_cast<std::size_t>(index) - 1] = std::move(value);
    }
    // Throws unless Step has produced a current row and the column lies within it.
    pqxx::field Field(int column) const {
        if (!current_ || column < 0 || column >= static_cast<int>(current_->size())) {
            throw DatabaseError("column read without a row");
        }
        return (*current_)[static_cast<pqxx::row::size_type>(column)];
    }
    PostgresBackend& db_;
    const std::string sql_;
    std::string name_; // server-side prepared statement, for cached ones
    bool prepared_ = false;
    std::vector<std::optional<std::string>> params_;
    bool executed_ = false;
    pqxx::result result_;
    std::size_t row_ = 0;
    std::optional<pqxx::row> current_;
};

// The session speaks UTF-8 to match ToDatabaseText and uses UTC; connection failures leave through
// Guard as DatabaseError.
PostgresBackend::PostgresBackend(const std::string& uri) : uri_(uri) {
    Guard([&] {
        conn_ = std::make_unique<pqxx::connection>(uri);
        conn_->set_client_encoding("UTF8");
        pqxx::nontransaction setup(*conn_);
        setup.exec("SET TIME ZONE 'UTC'");
    });
}

PostgresBackend::~PostgresBackend() {
    tx_.reset();
}

// Turns every library exception into DatabaseError. A lost connection or an in-doubt commit marks
// the backend unusable; any other error does so only when the connection is found closed. A
// DatabaseError passes through unchanged.
template <typename F> auto PostgresBackend::Guard(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const pqxx::broken_connection& e) {
        broken_ = true;
        throw DatabaseError(std::string("postgresql connection lost: ") + e.what());
    } catch (const pqxx::in_doubt_error& e) {
        broken_ = true;
        throw DatabaseError(std::string("postgresql: ") + e.what());
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        if (conn_ && !conn_->is_open()) {
            broken_ = true;
        }
        throw DatabaseError(std::string("postgresql: ") + e.what());
    }
}

// Runs inside the open write transaction if there is one, otherwise in a one-off autocommitted
// nontransaction. Changes then reports the affected row count of this last call.
pqxx::result PostgresBackend::Run(const std::string& sql, const std::string& name,
                                  const std::vector<const char*>& values) {
    return Guard([&] {
        auto params = pqxx::prepare::make_dynamic_params(values);
        pqxx::result result;
        if (tx_) {
            result =
                name.empty() ? tx_->exec_params(sql, params) : tx_->exec_prepared(name, params);
        } else {
            pqxx::nontransaction n(*conn_);
            result = name.empty() ? n.exec_params(sql, params) : n.exec_prepared(name, params);
        }
        changes_ = static_cast<int>(result.affected_rows());
        return result;
    });
}

pqxx::result PostgresBackend::Query(const std::string& sql) {
    return Guard([&] {
        if (tx_) {
            return tx_->exec(sql);
        }
        pqxx::nontransaction n(*conn_);
        return n.exec(sql);
    });
}

void PostgresBackend::PrepareNamed(const std::string& name, const std::string& sql) {
    Guard([&] { conn_->prepare(name, sql); });
}

// Statement destructors call this, so it must not throw; errors are swallowed and the name stays
// prepared on the server.
void PostgresBackend::Unprepare(const std::string& name) noexcept {
    try {
        if (!broken_ && !tx_) {
            conn_->unprepare(name);
        }
    } catch (...) {
    }
}

void PostgresBackend::Exec(std::string_view sql) {
    Query(ToDatabaseText(sql));
}

std::unique_ptr<StatementBackend> PostgresBackend::Prepare(std::string_view sql, bool cached) {
    return std::make_unique<PgStatement>(*this, sql, cached);
}

// to_regclass yields null for a name that does not exist, so the single boolean row reads t only
// when the table is there.
bool PostgresBackend::TableExists(std::string_view table) {
    const std::string name(table);
    const auto r = Run("SELECT to_regclass($1) IS NOT NULL", "", {name.c_str()});
    return r.size() == 1 && r[0][0].c_str()[0] == 't';
}

// lastval() gives the value this session most recently drew from any sequence.
std::int64_t PostgresBackend::LastInsertId() {
    const auto r = Query("SELECT lastval()");
    return r[0][0].as<std::int64_t>();
}

// pg_advisory_xact_lock makes write transactions from all connections to the database wait for
// each other; the lock ends with the commit or the rollback.
void PostgresBackend::BeginWrite() {
    Guard([&] {
        tx_ = std::make_unique<pqxx::work>(*conn_);
        tx_->exec("SELECT pg_advisory_xact_lock(" + std::to_string(kWriteLock) + ")");
    });
}

// tx_ is released only once the commit has succeeded.
void PostgresBackend::Commit() {
    Guard([&] {
        tx_->commit();
        tx_.reset();
    });
}

// Never throws: abort errors are swallowed and tx_ is cleared regardless, so InTransaction is
// false afterwards.
void PostgresBackend::Rollback() noexcept {
    try {
        if (tx_) {
            tx_->abort();
        }
    } catch (...) {
    }
    tx_.reset();
}

std::string PostgresBackend::TranslateDdl(std::string_view sqliteDdl) const {
    return PostgresDdl(sqliteDdl);
}

// A session-level lock: it outlives transactions and holds until UnlockSchema releases it.
void PostgresBackend::LockSchema() {
    Query("SELECT pg_advisory_lock(" + std::to_string(kSchemaLock) + ")");
}

void PostgresBackend::UnlockSchema() noexcept {
    try {
        Query("SELECT pg_advisory_unlock(" + std::to_string(kSchemaLock) + ")");
    } catch (...) {
    }
}

std::unique_ptr<DatabaseBackend> OpenPostgresBackend(const std::string& uri) {
    return std::make_unique<PostgresBackend>(uri);
}

} // namespace pelorind
