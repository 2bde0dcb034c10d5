#include "core/member/LoginSettings.h"

#include "core/common/SettingsTable.h"
#include "core/member/Account.h"
#include "core/net/PayloadCipher.h"

namespace pelorin::member {

namespace st = pelorin::settings;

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
        enciphered = net::EncipherPayload(password);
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
