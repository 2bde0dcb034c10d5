#pragma once

#include "core/common/Settings.h"

#include <filesystem>
#include <string>

namespace pelorin {

// The per-user store on this platform: one SQLite database,
// $PELORIN_CONFIG_DIR/settings.sqlite3, else $XDG_CONFIG_HOME/pelorin/...,
// else ~/.config/pelorin/.... Keys are registry-style paths compared without
// regard to ASCII case and to leading or trailing backslashes; names likewise.
//
// Every call opens the database, does one thing in one transaction and closes
// it again (WAL journal, busy time-out), so several processes and threads may
// use it at once. Any failure (unreadable or corrupt file, full disk, locked
// for too long) is quiet: reads report "absent", writes and deletes do nothing.
class SqliteSettingsBackend final : public SettingsBackend {
public:
    // An empty path means "the default location, looked up at every call".
    explicit SqliteSettingsBackend(std::filesystem::path databaseFile = {});

    bool Read(std::string_view key, std::string_view name, Type type, std::string& value) override;
    void Write(std::string_view key, std::string_view name, Type type,
               std::string_view value) override;
    void Delete(std::string_view key, std::string_view name) override;
    void DeleteKey(std::string_view key) override;
    void EnsureKey(std::string_view key) override;

    // Where the default backend keeps its file right now (environment read
    // at each call).
    static std::filesystem::path DefaultDatabaseFile();

private:
    std::filesystem::path File() const;
    // Runs change(db, normalized key) on the file opened for writing; a file
    // that cannot be opened, or any failure, changes nothing and is not told.
    template <class Change> void Modify(std::string_view key, Change change);
    std::filesystem::path file_;
};

// "\Software\Pelorin\" -> "Software\Pelorin": the form keys are stored in.
std::string NormalizeSettingsKey(std::string_view key);

} // namespace pelorin
