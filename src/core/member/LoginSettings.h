#pragma once

// The settings behind automatic login: AutoLogin, LoginEmail and
// LoginPassword (the password enciphered with EncipherPayload and stored as
// the bytes of the enciphered text).
//
//   if (auto login = ReadStoredLogin()) SendLogin(socket, server, login->Email, login->Password);
//   else CancelAutoLogin(); // and tell the user

#include <optional>
#include <string>
#include <string_view>

namespace pelorin::member {

struct StoredLogin {
    std::string Email;
    std::string Password;
};

// LoginEmail and the deciphered LoginPassword; nullopt when the address has
// a quote, or the address or the password is empty (also when the stored
// password does not decipher).
std::optional<StoredLogin> ReadStoredLogin();

// What CompleteLogin stores: AutoLogin and LoginEmail always; LoginPassword
// enciphered when autoLogin (an encipherment without a zero byte, which the
// binary setting would cut), deleted otherwise. False when the password
// could not be enciphered (AutoLogin is then written 0 and nothing of the
// password is kept).
bool StoreLogin(bool autoLogin, std::string_view email, std::string_view password);

// AutoLogin := 0 (the next start does not try again).
void CancelAutoLogin();

bool AutoLoginOn(); // AutoLogin is 1

} // namespace pelorin::member
