#pragma once

// An empty release list signed with the development key, so that the
// program's version check at start finds itself current. Needs the key's
// seed (PELORIN_TEST_RELEASE_SEED, from the pelorin_test_release_key target).
#include "support/TestWebHost.h"

#include <sodium.h>
#include <string>

namespace pelorin::test {

inline std::string SignWithDevelopmentKey(const std::string& text) {
    unsigned char seed[crypto_sign_SEEDBYTES];
    const std::string hex = PELORIN_TEST_RELEASE_SEED;
    if (sodium_init() < 0 || sodium_hex2bin(seed, sizeof seed, hex.data(), 2 * sizeof seed, nullptr,
                                            nullptr, nullptr) != 0)
        return {};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, seed);
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<unsigned long long>(text.size()), secretKey);
    return signature;
}

inline void ServeCurrentRelease(TestWebHost& host) {
    host.Put("/plupdate/plicf.lst", {});
    host.Put("/plupdate/plicf.lst.sig", SignWithDevelopmentKey({}));
}

} // namespace pelorin::test
