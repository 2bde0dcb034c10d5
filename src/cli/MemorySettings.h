#pragma once

// A settings backend held in memory: pelorin-cli runs with one so that a
// scripted search never rewrites the user's stored settings, and tests use
// it for a clean store.

#include "core/common/Settings.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace pelorin::cli {

class MemorySettings : public SettingsBackend {
public:
    bool Read(std::string_view key, std::string_view name, Type type, std::string& value) override;
    void Write(std::string_view key, std::string_view name, Type type,
               std::string_view value) override;
    void Delete(std::string_view key, std::string_view name) override;
    void DeleteKey(std::string_view key) override;
    void EnsureKey(std::string_view) override {}

private:
    static std::string Key(std::string_view key, std::string_view name);
    std::mutex mutex_;
    std::map<std::string, std::pair<Type, std::string>> values_;
};

// Installs a fresh MemorySettings while it lives.
struct ScopedMemorySettings {
    std::shared_ptr<MemorySettings> backend = std::make_shared<MemorySettings>();
    ScopedMemorySettings() { SetSettingsBackend(backend); }
    ~ScopedMemorySettings() { SetSettingsBackend(nullptr); }
    ScopedMemorySettings(const ScopedMemorySettings&) = delete;
    ScopedMemorySettings& operator=(const ScopedMemorySettings&) = delete;
};

} // namespace pelorin::cli
