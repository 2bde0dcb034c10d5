#include "server/store/Database.h"

namespace pelorind {

Statement::Statement(std::unique_ptr<StatementBackend> impl) : impl_(std::move(impl)) {
}
Statement::~Statement() = default;
Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;

Statement& Statement::Bind(int index, std::int64_t value) {
    impl_->BindInt(index, value);
    return *this;
}

Statement& Statement::Bind(int index, double value) {
    impl_->BindReal(index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    impl_->BindText(index, text);
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    impl_->BindBlob(index, bytes);
    return *this;
}

Statement& Statement::BindNull(int index) {
    impl_->BindNull(index);
    return *this;
}

bool Statement::Step() {
    return impl_->Step();
}

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::Reset() {
    impl_->Reset();
}

std::int64_t Statement::Int(int column) const {
    return impl_->Int(column);
}
double Statement::Real(int column) const {
    return impl_->Real(column);
}
std::string Statement::Text(int column) const {
    return impl_->Text(column);
}
bool Statement::IsNull(int column) const {
    return impl_->IsNull(column);
}
int Statement::ColumnCount() const {
    return impl_->ColumnCount();
}

Database::Database(const std::string& path, int busyTimeoutMs)
    : backend_(OpenSqliteBackend(path, busyTimeoutMs)) {
}

Database::Database(std::unique_ptr<DatabaseBackend> backend) : backend_(std::move(backend)) {
}

std::unique_ptr<Database> Database::Open(const StorageLocation& location) {
    if (location.backend == Backend::Postgres) {
        return std::make_unique<Database>(OpenPostgresBackend(location.target));
    }
    return std::make_unique<Database>(location.target);
}

Database::~Database() {
    cache_.clear();
}

void Database::Exec(std::string_view sql) {
    backend_->Exec(sql);
}

Statement Database::Prepare(std::string_view sql) {
    return Statement(backend_->Prepare(sql, false));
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
    cache_.emplace_back(sql, Statement(backend_->Prepare(sql, true)));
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
    return backend_->TableExists(table);
}

std::int64_t Database::LastInsertId() {
    return backend_->LastInsertId();
}
int Database::Changes() const {
    return backend_->Changes();
}
bool Database::InTransaction() const {
    return backend_->InTransaction();
}

void Database::ResetCached() {
    for (auto& entry : cache_) {
        entry.second.impl_->Rewind();
    }
}

void Database::Transaction(const std::function<void()>& body) {
    backend_->BeginWrite();
    try {
        body();
        backend_->Commit();
    } catch (...) {
        backend_->Rollback();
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
    Transaction([&] {
        Exec(backend_->TranslateDdl("CREATE TABLE IF NOT EXISTS schema_migrations("
                                    "component TEXT PRIMARY KEY, version INTEGER NOT NULL)"));
        // Read inside the write transaction so two processes never apply
        // the same step twice.
        int version = SchemaVersion(component);
        if (version > static_cast<int>(steps.size())) {
            throw DatabaseError("database schema of " + std::string(component) +
                                " is newer than this program");
        }
        for (; version < static_cast<int>(steps.size()); ++version) {
            Exec(backend_->TranslateDdl(steps[static_cast<std::size_t>(version)]));
        }
        Statement update =
            Prepare("INSERT INTO schema_migrations(component, version) VALUES(?, ?) "
                    "ON CONFLICT(component) DO UPDATE SET version = excluded.version");
        update.Bind(1, component).Bind(2, version).Run();
    });
}

Database::SchemaLock::SchemaLock(Database& db) : db_(db) {
    db_.backend_->LockSchema();
}

Database::SchemaLock::~SchemaLock() {
    db_.backend_->UnlockSchema();
}

StorageLocation StorageLocation::Parse(std::string_view text, const std::string& defaultSqlitePath,
                                       std::string& error) {
    error.clear();
    StorageLocation location;
    if (text.empty()) {
        location.target = defaultSqlitePath;
        return location;
    }
    if (text.starts_with("sqlite:")) {
        location.target = std::string(text.substr(7));
        if (location.target.empty()) {
            error = "--database sqlite: needs a file path";
        }
        return location;
    }
    if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
        location.backend = Backend::Postgres;
        location.target = std::string(text);
        return location;
    }
    error = "--database takes sqlite:PATH or postgresql://...";
    return location;
}

std::string StorageLocation::Describe() const {
    if (backend == Backend::Sqlite) {
        return "sqlite:" + target;
    }
    // postgresql://user:secret@host/... shows as postgresql://user:***@host/...
    std::string shown = target;
    const auto scheme = shown.find("://");
    const auto at = shown.find('@', scheme);
    const auto colon = shown.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at) {
        shown.replace(colon + 1, at - colon - 1, "***");
    }
    return shown;
}

} // namespace pelorind
