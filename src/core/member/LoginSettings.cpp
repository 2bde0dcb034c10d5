#include "core/member/LoginSettings.h"

#include "core/common/SettingsTable.h"
#include "core/member/Account.h"
#include "core/net/PayloadCipher.h"

namespace pelorin::member {

namespace st = pelorin::settings;

namespace {
constexpr int kEncipherAttempts = 64;
}

std::optional<StoredLogin> ReadStoredLogin() {
    StoredLogin login;
    login.Email = st::LoginEmail.Read();
    if (HasQuote(login.Email) || login.Email.empty())
        return std::nullopt;
    const std::string stored = st::LoginPassword.Read();
    if (stored.empty())
        return std::nullopt;
    login.Password = net::DecipherPayload(stored);
    if (login.Password.empty())
        return std::nullopt;
    return login;
}

bool StoreLogin(bool autoLogin, std::string_view email, std::string_view password) {
    const bool wanted = autoLogin;
    std::string enciphered;
    if (autoLogin) {
        // A binary setting reads back only up to its first zero byte, so an
        // enciphered text holding one would come back cut (and the next
        // automatic login would fail). Every encipherment has a fresh salt
        // and vector: take one without a zero byte.
        for (int attempt = 0; attempt < kEncipherAttempts; ++attempt) {
            enciphered = net::EncipherPayload(password);
            if (enciphered.find('\0') == std::string::npos)
                break;
            enciphered.clear();
        }
        if (enciphered.empty())
            autoLogin = false;
    }
    st::AutoLogin.Write(autoLogin ? 1 : 0);
    st::LoginEmail.Write(email);
    if (autoLogin)
        st::LoginPassword.Write(enciphered);
    else
        st::LoginPassword.Delete();
    return autoLogin == wanted;
}

void CancelAutoLogin() {
    st::AutoLogin.Write(0);
}

bool AutoLoginOn() {
    return st::AutoLogin.Read() == 1;
}

} // namespace pelorin::member
