/*
 * Keeps settings in a map guarded by a mutex. Each entry is keyed by the key and name joined with
 * a line break and stores the value together with its type. ScopedMemorySettings installs one
 * backend through SetSettingsBackend when constructed and passes nullptr when destroyed.
 */
#pragma once

// A settings backend in memory, installed for the life of the object.

#include "core/common/Settings.h"

#include <map>
#include <mutex>
#include <string>

namespace pelorin::testing {

class MemorySettings : public SettingsBackend {
public:
    // A value stored under another type counts as absent: the method returns false and leaves
    // value untouched.
    bool Read(std::string_view key, std::string_view name, Type type, std::string& value) override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(Key(key, name));
        if (it == values_.end() || it->second.first != type)
            return false;
        value = it->second.second;
        return true;
    }
    void Write(std::string_view key, std::string_view name, Type type,
               std::string_view value) override {
        std::lock_guard lock(mutex_);
        // Writing again replaces both the type and the value.
        values_[Key(key, name)] = {type, std::string(value)};
    }
    void Delete(std::string_view key, std::string_view name) override {
        std::lock_guard lock(mutex_);
        values_.erase(Key(key, name));
    }
    // Ignores the key and clears every stored value, not only those under that key.
    void DeleteKey(std::string_view) override {
        std::lock_guard lock(mutex_);
        values_.clear();
    }
    // Does nothing, since an entry comes into being when its first value is written.
    void EnsureKey(std::string_view) override {}

private:
    // For example, key "App" and name "Size" give the map key "App\nSize".
    static std::string Key(std::string_view key, std::string_view name) {
        return std::string(key) + '\n' + std::string(name);
    }
    std::mutex mutex_;
    std::map<std::string, std::pair<Type, std::string>> values_;
};

// Installs a fresh MemorySettings for one test.
struct ScopedMemorySettings {
    std::shared_ptr<MemorySettings> backend = std::make_shared<MemorySettings>();
    ScopedMemorySettings() { SetSettingsBackend(backend); }
    ~ScopedMemorySettings() { SetSettingsBackend(nullptr); }
};

} // namespace pelorin::testing
