/*
 * Declares a DatabaseBackend over one libpqxx connection. Besides the calls both backends share,
 * it exposes Run, Query, PrepareNamed and Unprepare for its own statement objects. Each of their
 * runs passes through this object, which picks the open transaction and records the affected row
 * count.
 */
#pragma once

#include "server/store/StorageBackend.h"

#include <memory>
#include <pqxx/pqxx>
#include <string>
#include <vector>

namespace pelorind {

// One PostgreSQL connection (see PostgresBackend.cpp).
class PostgresBackend final : public DatabaseBackend {
public:
    explicit PostgresBackend(const std::string& uri);
    ~PostgresBackend() override;
    PostgresBackend(const PostgresBackend&) = delete;
    PostgresBackend& operator=(const PostgresBackend&) = delete;

    Backend Kind() const override { return Backend::Postgres; }
    const std::string& Location() const override { return uri_; }
    void Exec(std::string_view sql) override;
    std::unique_ptr<StatementBackend> Prepare(std::string_view sql, bool cached) override;
    bool TableExists(std::string_view table) override;
    std::int64_t LastInsertId() override;
    int Changes() const override { return changes_; }
    bool InTransaction() const override { return tx_ != nullptr; }
    bool Usable() const override { return !broken_; }
    void BeginWrite() override;
    void Commit() override;
    void Rollback() noexcept override;
    std::string TranslateDdl(std::string_view sqliteDdl) const override;
    void LockSchema() override;
    void UnlockSchema() noexcept override;

    // For the statements of this backend.
    pqxx::result Run(const std::string& sql, const std::string& name,
                     const std::vector<const char*>& values);
    pqxx::result Query(const std::string& sql);
    void PrepareNamed(const std::string& name, const std::string& sql);
    void Unprepare(const std::string& name) noexcept;

private:
    template <typename F> auto Guard(F&& body) -> decltype(body());

    std::string uri_;
    std::unique_ptr<pqxx::connection> conn_;
    // Set between BeginWrite and Commit or Rollback; while it is null, statements run outside any
    // transaction.
    std::unique_ptr<pqxx::dbtransaction> tx_;
    int changes_ = 0;
    // Guard sets this when the connection is lost or a commit is in doubt. Nothing clears it, so
    // Usable stays false for the rest of this object's life.
    bool broken_ = false;
};

} // namespace pelorind
