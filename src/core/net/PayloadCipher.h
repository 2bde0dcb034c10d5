#pragma once

#include <string>
#include <string_view>

namespace pelorin::net {

// Every payload on the wire, and the remembered login password, goes through
// this cipher: CAST-128 in CBC with a per-message key from Tiger(salt + key
// text). Layout: salt(8) | iv(8) | ciphertext (same length as the plain text).
class TplDCPcrypt2 {
public:
    TplDCPcrypt2();
    virtual ~TplDCPcrypt2();
    TplDCPcrypt2(const TplDCPcrypt2&) = delete;
    TplDCPcrypt2& operator=(const TplDCPcrypt2&) = delete;

    std::string Encrypt(std::string_view plain);      // empty on failure
    std::string Decrypt(std::string_view enciphered); // empty on failure or < 16 bytes
};

// Fresh TplDCPcrypt2 per call; empty text on failure. Safe from any thread.
std::string EncipherPayload(std::string_view plain);
std::string DecipherPayload(std::string_view enciphered);

namespace detail {
// The deterministic core, for known-answer tests: salt and iv are 8 bytes
// each (anything else gives an empty result).
std::string EncipherWith(std::string_view plain, std::string_view salt, std::string_view iv);
// The 16-byte CAST-128 key derived from an 8-byte salt.
std::string PayloadKey(std::string_view salt);
} // namespace detail

} // namespace pelorin::net
