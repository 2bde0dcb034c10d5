/*
 * Routes every settings call to one backend: a backend installed through SetSettingsBackend, or
 * else the one MakeSystemSettingsBackend returns on first use. Each free function fetches that
 * backend under a mutex and then makes one Read, Write, Delete or DeleteKey call on it. The
 * Setting functions always use kSettingsKey; the Registry functions take any key. Reads fall back
 * to the caller's default when the backend reports the value absent or when integer text does not
 * parse. Strings are cut at their first zero byte both on reading and on writing.
 */
#include "core/common/Settings.h"

#include "core/common/DefaultSettings.h"

#include <charconv>
#include <mutex>

namespace pelorin {
namespace {

// A function-local static, so the mutex is built on first use and is ready even when another
// file's static initializer calls into this one.
std::mutex& BackendMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<SettingsBackend>& InstalledBackend() {
    static std::shared_ptr<SettingsBackend> backend;
    return backend;
}

// Built by the first call that needs it and shared by every later one; installing and then
// removing a test backend does not replace it.
std::shared_ptr<SettingsBackend> DefaultBackend() {
    static const auto backend = MakeSystemSettingsBackend();
    return backend;
}

// A copy of the pointer, so a backend swapped by a test while another thread
// reads stays alive for that read.
std::shared_ptr<SettingsBackend> Backend() {
    std::lock_guard lock(BackendMutex());
    // The empty pointer left by SetSettingsBackend(nullptr) tests false, so the default is used
    // again.
    if (auto& b = InstalledBackend())
        return b;
    return DefaultBackend();
}

// Registry strings end at their first zero character.
std::string_view UpToZero(std::string_view s) {
    // Example: "ab\0cd" gives "ab"; text without a zero comes back whole.
    const auto pos = s.find('\0');
    return pos == std::string_view::npos ? s : s.substr(0, pos);
}

std::string ReadString(std::string_view key, std::string_view name, std::string_view def) {
    std::string value;
    if (Backend()->Read(key, name, SettingsBackend::Type::String, value))
        return std::string(UpToZero(value));
    return std::string(def);
}

void WriteString(std::string_view key, std::string_view name, std::string_view value) {
    Backend()->Write(key, name, SettingsBackend::Type::String, UpToZero(value));
}

} // namespace

SettingsBackend& CurrentSettingsBackend() {
    std::lock_guard lock(BackendMutex());
    if (auto& b = InstalledBackend())
        return *b;
    return *DefaultBackend();
}

void SetSettingsBackend(std::shared_ptr<SettingsBackend> backend) {
    std::lock_guard lock(BackendMutex());
    InstalledBackend() = std::move(backend);
}

std::string ReadSettingString(std::string_view name, std::string_view def) {
    return ReadString(kSettingsKey, name, def);
}

std::int32_t ReadSettingInteger(std::string_view name, std::int32_t def) {
    std::string value;
    if (!Backend()->Read(kSettingsKey, name, SettingsBackend::Type::Integer, value))
        return def;
    std::int32_t v = 0;
    // The whole text must parse: "42" gives 42, while "42x" (end stops early), "" and "3000000000"
    // (out of range for 32 bits) all give def.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size())
        return def;
    return v;
}

std::string ReadSettingBinary(std::string_view name) {
    std::string value;
    if (!Backend()->Read(kSettingsKey, name, SettingsBackend::Type::Binary, value))
        return {};
    return std::string(UpToZero(value));
}

void WriteSettingString(std::string_view name, std::string_view value) {
    WriteString(kSettingsKey, name, value);
}

void WriteSettingInteger(std::string_view name, std::int32_t value) {
    // Integers cross the backend as decimal text, so -5 is written as "-5".
    Backend()->Write(kSettingsKey, name, SettingsBackend::Type::Integer, std::to_string(value));
}

void WriteSettingBinary(std::string_view name, std::string_view value) {
    Backend()->Write(kSettingsKey, name, SettingsBackend::Type::Binary, value);
}

void DeleteSetting(std::string_view name) {
    Backend()->Delete(kSettingsKey, name);
}

void DeleteSettingsKey() {
    Backend()->DeleteKey(kSettingsKey);
}

std::string ReadRegistryString(std::string_view key, std::string_view name, std::string_view def) {
    return ReadString(key, name, def);
}

void WriteRegistryString(std::string_view key, std::string_view name, std::string_view value) {
    WriteString(key, name, value);
}

void DeleteRegistryValue(std::string_view key, std::string_view name) {
    Backend()->Delete(key, name);
}

} // namespace pelorin
