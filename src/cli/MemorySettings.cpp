/*
 * Keeps settings in memory as a map from key and name to a type and a string value, with each call
 * under one mutex. Entries are addressed by Key, which joins key and name with a newline.
 * DeleteKey relies on that prefix to remove every name under a key.
 */
#include "cli/MemorySettings.h"

namespace pelorin::cli {

std::string MemorySettings::Key(std::string_view key, std::string_view name) {
    return std::string(key) + '\n' + std::string(name);
}

bool MemorySettings::Read(std::string_view key, std::string_view name, Type type,
                          std::string& value) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(Key(key, name));
    // A value stored under a different type reads as absent.
    if (it == values_.end() || it->second.first != type)
        return false;
    value = it->second.second;
    return true;
}

void MemorySettings::Write(std::string_view key, std::string_view name, Type type,
                           std::string_view value) {
    std::lock_guard lock(mutex_);
    values_[Key(key, name)] = {type, std::string(value)};
}

void MemorySettings::Delete(std::string_view key, std::string_view name) {
    std::lock_guard lock(mutex_);
    values_.erase(Key(key, name));
}

void MemorySettings::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    const std::string prefix = std::string(key) + '\n';
    // erase returns the following iterator, so std::next is used only when nothing was erased.
    for (auto it = values_.begin(); it != values_.end();)
        it = it->first.compare(0, prefix.size(), prefix) == 0 ? values_.erase(it) : std::next(it);
}

} // namespace pelorin::cli
