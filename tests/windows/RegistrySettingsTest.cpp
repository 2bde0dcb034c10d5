// The settings functions on the Windows registry: typed round trips, values
// of another type or a broken size reading as the default, keys created by
// reads and removed whole.
#include "core/common/Cp949.h"
#include "core/common/Settings.h"

#include <windows.h>

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pelorin {
namespace {

// A key of its own for each test, so that a failed run leaves nothing in the
// settings key the program uses.
constexpr const char* kKey = "Software\\PelorinTest";
constexpr const wchar_t* kWideKey = L"Software\\PelorinTest";

bool KeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Writes a value with any type and bytes, as another program (or a damaged
// hive) might have left it.
void WriteRaw(const wchar_t* name, DWORD type, const std::vector<unsigned char>& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kWideKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

std::string Ascii(const wchar_t* text) {
    std::string ascii;
    for (; *text != L'\0'; ++text)
        ascii += static_cast<char>(*text);
    return ascii;
}

class RegistrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kWideKey); }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kWideKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kWideKey);
    }
};

TEST_F(RegistrySettingsTest, ReadOfAMissingValueGivesTheDefaultAndCreatesTheKey) {
    EXPECT_FALSE(KeyExists(kWideKey));
    EXPECT_EQ(ReadRegistryString(kKey, "Nothing", "default"), "default");
    EXPECT_TRUE(KeyExists(kWideKey));
}

TEST_F(RegistrySettingsTest, StringsRoundTripInCp949) {
    const std::string texts[] = {"", "plain", K("펠로리 아이폰"), K("C:\\프로그램 폴더\\"),
                                 std::string(300, 'x')};
    for (const std::string& text : texts) {
        WriteRegistryString(kKey, "Text", text);
        EXPECT_EQ(ReadRegistryString(kKey, "Text", "default"), text);
    }
}

TEST_F(RegistrySettingsTest, KeyPathsWithAndWithoutLeadingBackslashAreTheSameKey) {
    WriteRegistryString("\\Software\\PelorinTest", "Same", "value");
    EXPECT_EQ(ReadRegistryString(kKey, "Same", ""), "value");
    DeleteRegistryValue("\\Software\\PelorinTest", "Same");
    EXPECT_EQ(ReadRegistryString(kKey, "Same", "gone"), "gone");
}

// The values a damaged or foreign registry may hold, read with the type the
// program expects: each is absent to the reader, so the default is used.
TEST_F(RegistrySettingsTest, CorruptValuesReadAsAbsent) {
    using Type = SettingsBackend::Type;
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<unsigned char> bytes;
        Type readAs;
    };
    const Case cases[] = {
        {L"DwordAsString", REG_DWORD, {1, 0, 0, 0}, Type::String},
        {L"BinaryAsString", REG_BINARY, {'a', 'b'}, Type::String},
        {L"ExpandAsString", REG_EXPAND_SZ, {'a', 0, 0, 0}, Type::String},
        {L"MultiAsString", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}, Type::String},
        {L"QwordAsInteger", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, Type::Integer},
        {L"ShortDword", REG_DWORD, {1, 0}, Type::Integer},
        {L"LongDword", REG_DWORD, {1, 0, 0, 0, 0}, Type::Integer},
        {L"EmptyDword", REG_DWORD, {}, Type::Integer},
        {L"StringAsInteger", REG_SZ, {'7', 0, 0, 0}, Type::Integer},
        {L"StringAsBinary", REG_SZ, {'a', 0, 0, 0}, Type::Binary},
        {L"DwordAsBinary", REG_DWORD, {1, 0, 0, 0}, Type::Binary},
    };
    SettingsBackend& backend = CurrentSettingsBackend();
    for (const Case& c : cases) {
        WriteRaw(c.name, c.type, c.bytes);
        const std::string name = Ascii(c.name);
        std::string value;
        EXPECT_FALSE(backend.Read(kKey, name, c.readAs, value)) << name;
        if (c.readAs == Type::String) {
            EXPECT_EQ(ReadRegistryString(kKey, name, "default"), "default") << name;
        }
    }
}

// A string stored without its terminator, or with an odd byte count, still
// reads as the text it holds; one with a zero inside ends there.
TEST_F(RegistrySettingsTest, StringsWithoutTerminatorOrWithZerosEndCleanly) {
    struct Case {
        const wchar_t* name;
        std::vector<unsigned char> bytes;
        const char* expected;
    };
    const Case cases[] = {
        {L"NoTerminator", {'a', 0, 'b', 0}, "ab"},
        {L"OddSize", {'a', 0, 'b', 0, 'c'}, "ab"},
        {L"ZeroInside", {'a', 0, 0, 0, 'b', 0, 0, 0}, "a"},
        {L"Empty", {}, ""},
    };
    for (const Case& c : cases) {
        WriteRaw(c.name, REG_SZ, c.bytes);
        const std::string name = Ascii(c.name);
        EXPECT_EQ(ReadRegistryString(kKey, name, "default"), c.expected) << name;
    }
}

TEST_F(RegistrySettingsTest, TypedRoundTripsThroughTheSettingsKeyBackend) {
    SettingsBackend& backend = CurrentSettingsBackend();
    struct Case {
        SettingsBackend::Type type;
        std::string stored;
    };
    const Case cases[] = {
        {SettingsBackend::Type::Integer, "0"},
        {SettingsBackend::Type::Integer, "-1"},
        {SettingsBackend::Type::Integer, "2147483647"},
        {SettingsBackend::Type::Integer, "-2147483648"},
        {SettingsBackend::Type::Binary, std::string("a\0b\xff", 4)},
        {SettingsBackend::Type::Binary, ""},
        {SettingsBackend::Type::String, K("한글 값")},
    };
    for (const Case& c : cases) {
        backend.Write(kKey, "Value", c.type, c.stored);
        std::string value;
        ASSERT_TRUE(backend.Read(kKey, "Value", c.type, value)) << c.stored;
        EXPECT_EQ(value, c.stored);
    }
    // An integer that is no number is not written.
    backend.Delete(kKey, "Value");
    backend.Write(kKey, "Value", SettingsBackend::Type::Integer, "12abc");
    std::string value;
    EXPECT_FALSE(backend.Read(kKey, "Value", SettingsBackend::Type::Integer, value));
}

TEST_F(RegistrySettingsTest, DeleteKeyRemovesTheKeyWithEverythingInIt) {
    WriteRegistryString(kKey, "One", "1");
    WriteRegistryString(std::string(kKey) + "\\Below", "Two", "2");
    CurrentSettingsBackend().DeleteKey(kKey);
    EXPECT_FALSE(KeyExists(kWideKey));
    CurrentSettingsBackend().DeleteKey(kKey); // absent: nothing happens
    EXPECT_FALSE(KeyExists(kWideKey));
}

} // namespace
} // namespace pelorin
