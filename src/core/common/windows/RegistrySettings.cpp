/*
 * Implements SettingsBackend over HKEY_CURRENT_USER. Each public call opens or creates its key
 * through the Key guard, acts once, and closes the key on return. Paths and names are turned from
 * CP949 to UTF-16 through UTF-8. Reads go through ReadRaw, which checks the stored type against
 * the one asked for before the bytes are decoded into text. Writes turn the text back into REG_SZ,
 * REG_DWORD or REG_BINARY data.
 */
#include "core/common/windows/RegistrySettings.h"

#include "core/common/Cp949.h"

#include <windows.h>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace pelorin {

namespace {

// CP949 text as the registry's UTF-16 (through UTF-8, so that the result does
// not hang on the code pages the system has installed).
std::wstring Wide(std::string_view cp949) {
    // An empty UTF-8 text gives an empty wide string without calling the API.
    const std::string utf8 = Cp949ToUtf8(cp949);
    if (utf8.empty())
        return {};
    // The first call measures and the second fills. Because an explicit length is passed, size
    // counts no terminating zero.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// The reverse of Wide: UTF-16 to UTF-8, then UTF-8 to CP949.
std::string Narrow(const wchar_t* text, std::size_t length) {
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                        nullptr);
    return Utf8ToCp949(utf8);
}

// Key paths may start with a backslash; the registry wants none.
std::wstring KeyPath(std::string_view key) {
    // Every leading backslash goes: "\\Software\\X" becomes "Software\\X".
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    return Wide(key);
}

// An open key of HKEY_CURRENT_USER, created when missing; closed at scope end.
class Key {
public:
    // RegCreateKeyExW opens the key or creates it, so even a Read or Delete creates a missing
    // path. On failure the handle stays null, and every caller tests get() before use.
    explicit Key(std::string_view path) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(path).c_str(), 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &handle_, nullptr) != ERROR_SUCCESS)
            handle_ = nullptr;
    }
    ~Key() {
        if (handle_ != nullptr)
            RegCloseKey(handle_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return handle_; }

private:
    HKEY handle_ = nullptr;
};

// Binary maps to REG_BINARY, and so does any value outside the three enumerators.
DWORD RegistryType(SettingsBackend::Type type) {
    switch (type) {
    case SettingsBackend::Type::String:
        return REG_SZ;
    case SettingsBackend::Type::Integer:
        return REG_DWORD;
    case SettingsBackend::Type::Binary:
        break;
    }
    return REG_BINARY;
}

// The value's bytes when it has the wanted registry type.
bool ReadRaw(HKEY key, const std::wstring& name, DWORD wanted, std::string& bytes) {
    // The size is asked for first and the data second. If the value grows between the two calls,
    // the read gets ERROR_MORE_DATA and is tried again, at most three times before giving up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != wanted)
            return false;
        bytes.assign(size, '\0');
        const LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(bytes.data()), &size);
        if (rc == ERROR_MORE_DATA)
            continue; // written to in between: ask again
        if (rc != ERROR_SUCCESS || type != wanted)
            return false;
        // The second call leaves size at the bytes actually written, which can be fewer than first
        // reported.
        bytes.resize(size);
        return true;
    }
    return false;
}

// An odd trailing byte is dropped by the division. The text ends at its first zero character,
// which cuts the REG_SZ terminator and anything after it.
std::string StringFromRaw(const std::string& bytes) {
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    const auto zero = wide.find(L'\0');
    if (zero != std::wstring::npos)
        wide.resize(zero);
    return Narrow(wide.data(), wide.size());
}

} // namespace

bool RegistrySettingsBackend::Read(std::string_view key, std::string_view name, Type type,
                                   std::string& value) {
    const Key k(key);
    std::string bytes;
    if (k.get() == nullptr || !ReadRaw(k.get(), Wide(name), RegistryType(type), bytes))
        return false;
    switch (type) {
    case Type::String:
        value = StringFromRaw(bytes);
        return true;
    case Type::Integer: {
        // A REG_DWORD of any other length reads as absent. The bytes are read as signed, so a
        // stored 4294967295 reads back as "-1".
        if (bytes.size() != sizeof(std::int32_t))
            return false;
        std::int32_t number = 0;
        std::memcpy(&number, bytes.data(), sizeof number);
        value = std::to_string(number);
        return true;
    }
    case Type::Binary:
        value = bytes;
        return true;
    }
    return false;
}

void RegistrySettingsBackend::Write(std::string_view key, std::string_view name, Type type,
                                    std::string_view value) {
    const Key k(key);
    if (k.get() == nullptr)
        return;
    const std::wstring wideName = Wide(name);
    switch (type) {
    case Type::String: {
        const std::wstring text = Wide(value);
        // The length includes the terminating zero that REG_SZ data carries.
        RegSetValueExW(k.get(), wideName.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        return;
    }
    case Type::Integer: {
        std::int32_t number = 0;
        // The text must be a whole int32, or nothing is written. A negative number is stored as
        // its two's-complement DWORD, so "-1" reads back as "-1".
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (ec != std::errc() || end != value.data() + value.size())
            return;
        const auto dword = static_cast<DWORD>(number);
        RegSetValueExW(k.get(), wideName.c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&dword), sizeof dword);
        return;
    }
    case Type::Binary:
        RegSetValueExW(k.get(), wideName.c_str(), 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(value.data()),
                       static_cast<DWORD>(value.size()));
        return;
    }
}

void RegistrySettingsBackend::Delete(std::string_view key, std::string_view name) {
    const Key k(key);
    if (k.get() != nullptr)
        RegDeleteValueW(k.get(), Wide(name).c_str());
}

// RegDeleteKeyW fails on a key that still has subkeys, so the tree is removed first. Both results
// are ignored.
void RegistrySettingsBackend::DeleteKey(std::string_view key) {
    RegDeleteTreeW(HKEY_CURRENT_USER, KeyPath(key).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, KeyPath(key).c_str());
}

void RegistrySettingsBackend::EnsureKey(std::string_view key) {
    // Building the guard creates the key if it is missing; it is closed again at once.
    const Key k(key);
}

} // namespace pelorin
