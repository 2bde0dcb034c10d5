// Settings reads over stored values of any bytes and type (a store another
// program or an older version wrote), and over a settings file of any bytes
// (corrupt, cut, or not a database at all): reads give the value or the
// default, never more.
#include "FuzzCheck.h"
#include "core/common/Settings.h"
#include "core/common/SettingsTable.h"
#include "core/common/SqliteSettings.h"
#include "core/net/PayloadCipher.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using pelorin::SettingsBackend;

// Every value reads as the stored bytes, when asked for the stored type.
class StoredBytes final : public SettingsBackend {
public:
    StoredBytes(Type type, std::string bytes) : type_(type), bytes_(std::move(bytes)) {}
    bool Read(std::string_view, std::string_view, Type type, std::string& value) override {
        if (type != type_) {
            return false;
        }
        value = bytes_;
        return true;
    }
    void Write(std::string_view, std::string_view, Type, std::string_view) override {}
    void Delete(std::string_view, std::string_view) override {}
    void DeleteKey(std::string_view) override {}
    void EnsureKey(std::string_view) override {}

private:
    Type type_;
    std::string bytes_;
};

void ReadEverything() {
    using namespace pelorin;
    const std::string text = ReadSettingString("LoginEmail", "default");
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    settings::FormWidth.Read();
    settings::PopupDelay.Read();
    settings::ServerPort.Read();
    const std::string password = settings::LoginPassword.Read();
    FUZZ_CHECK(password.find('\0') == std::string::npos);
    net::DecipherPayload(password); // the remembered password is kept enciphered
    ReadRegistryString("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Pelorin", "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    if (size == 0) {
        return 0;
    }
    const std::string rest(fuzz::Bytes(data + 1, size - 1));
    switch (data[0] % 4) {
    case 0:
    case 1:
    case 2:
        SetSettingsBackend(
            std::make_shared<StoredBytes>(static_cast<SettingsBackend::Type>(data[0] % 3), rest));
        ReadEverything();
        break;
    default: {
        // The bytes as the settings file itself.
        static const std::filesystem::path file =
            std::filesystem::temp_directory_path() /
            ("pelorin-fuzz-settings-" + std::to_string(::getpid()) + ".sqlite3");
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code ec;
            std::filesystem::remove(file.string() + suffix, ec);
        }
        std::ofstream(file, std::ios::binary).write(rest.data(), static_cast<long>(rest.size()));
        SetSettingsBackend(std::make_shared<SqliteSettingsBackend>(file));
        ReadEverything();
        break;
    }
    }
    SetSettingsBackend(nullptr);
    return 0;
}
