#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pelorin {

// A per-user key/value store with registry semantics: keys are paths under the
// current user's root, values are typed (string, 32-bit integer, binary) and a
// value of another type reads as absent. Backends: SQLite here; a Windows
// registry backend can sit beside it.
//
// Values cross the interface as bytes: strings and binaries as they are,
// integers as their decimal text.
class SettingsBackend {
public:
    enum class Type { String, Integer, Binary };
    virtual ~SettingsBackend() = default;

    // Each call opens, does one thing and closes; failures are quiet. Read
    // returns false when the value is absent, has another type or cannot be
    // read; opening a key creates it, for reads too.
    virtual bool Read(std::string_view key, std::string_view name, Type type,
                      std::string& value) = 0;
    virtual void Write(std::string_view key, std::string_view name, Type type,
                       std::string_view value) = 0;
    virtual void Delete(std::string_view key, std::string_view name) = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void EnsureKey(std::string_view key) = 0;
};

// The backend every free function below uses (SqliteSettingsBackend unless
// one is installed). Tests may install their own.
SettingsBackend& CurrentSettingsBackend();
void SetSettingsBackend(std::shared_ptr<SettingsBackend> backend); // nullptr = default

inline constexpr std::string_view kSettingsKey = "\\Software\\Pelorin";

// The forgiving family: reads never fail (they give the default), writes and
// deletes never report. Nothing is cached: every call goes to the store.
// Key paths may start with a backslash or not; both mean the same key.
// Strings end at their first zero byte; ReadSettingBinary also ends at the
// first zero byte of the stored bytes.

std::string ReadSettingString(std::string_view name, std::string_view def);
std::int32_t ReadSettingInteger(std::string_view name, std::int32_t def);
std::string ReadSettingBinary(std::string_view name);
void WriteSettingString(std::string_view name, std::string_view value);
void WriteSettingInteger(std::string_view name, std::int32_t value);
void WriteSettingBinary(std::string_view name, std::string_view value);
void DeleteSetting(std::string_view name);
void DeleteSettingsKey();
std::string ReadRegistryString(std::string_view key, std::string_view name, std::string_view def);
void WriteRegistryString(std::string_view key, std::string_view name, std::string_view value);
void DeleteRegistryValue(std::string_view key, std::string_view name);

} // namespace pelorin
