#pragma once

#include "core/common/Settings.h"

namespace pelorin {

// The per-user registry (HKEY_CURRENT_USER). Key paths and names are CP949
// text, turned into the registry's UTF-16; strings are REG_SZ, integers
// REG_DWORD, binaries REG_BINARY. A value of another type, or a REG_DWORD
// that is not four bytes long, reads as absent; a string ends at its first
// zero character. Each call opens the key, does one thing and closes it;
// failures are quiet.
class RegistrySettingsBackend final : public SettingsBackend {
public:
    bool Read(std::string_view key, std::string_view name, Type type, std::string& value) override;
    void Write(std::string_view key, std::string_view name, Type type,
               std::string_view value) override;
    void Delete(std::string_view key, std::string_view name) override;
    void DeleteKey(std::string_view key) override;
    void EnsureKey(std::string_view key) override;
};

} // namespace pelorin
