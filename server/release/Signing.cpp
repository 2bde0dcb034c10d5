/*
 * Produces the detached Ed25519 signature of the file list. ReadSigningSeed extracts a hex seed
 * from a key file's text, and SignList uses libsodium to derive the key pair from that seed and
 * sign the text.
 */
#include "server/release/Signing.h"

#include <sodium.h>

namespace pelorind {

std::string_view DevelopmentSigningSeed() {
    return PELORIND_DEVELOPMENT_SEED;
}

std::optional<std::string> ReadSigningSeed(const std::string& fileText) {
    const auto first = fileText.find_first_not_of(" \t\r\n");
    const auto last = fileText.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    // The text is trimmed of blanks at both ends. With 128 digits, only the first 64 (the seed)
    // are kept and checked.
    std::string hex = fileText.substr(first, last - first + 1);
    if (hex.size() == 128)
        hex.resize(64);
    if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return hex;
}

std::optional<std::string> SignList(std::string_view text, std::string_view seedHex) {
    if (sodium_init() < 0)
        return std::nullopt;
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::size_t length = 0;
    // The seed is refused if it has a non-hex digit or decodes to anything other than 32 bytes.
    if (sodium_hex2bin(seed, sizeof seed, seedHex.data(), seedHex.size(), nullptr, &length,
                       nullptr) != 0 ||
        length != sizeof seed)
        return std::nullopt;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, seed);
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         secretKey);
    // The secret key and the seed are wiped from the stack before returning.
    sodium_memzero(secretKey, sizeof secretKey);
    sodium_memzero(seed, sizeof seed);
    return signature;
}

} // namespace pelorind
