/*
 * Hashes and checks passwords with Argon2id through libsodium, and makes random member
 * identifiers; every entry point makes sure the library is initialised first.
 */
#include "server/member/PasswordHash.h"

#include <array>
#include <sodium.h>
#include <stdexcept>

namespace pelorind::member {
namespace {

void EnsureSodium() {
    // The static runs sodium_init once, safely across threads; a failed start throws again on
    // every later call.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

} // namespace

PasswordCost PasswordCost::Interactive() {
    return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::Minimal() {
    return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

std::optional<std::string> HashPassword(std::string_view password, const PasswordCost& cost) {
    EnsureSodium();
    // Sized for libsodium's encoded hash string, which carries the algorithm, the parameters and
    // the salt, NUL-terminated.
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), cost.opsLimit,
                              cost.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    return std::string(out.data());
}

bool VerifyPassword(std::string_view storedHash, std::string_view password) {
    EnsureSodium();
    // An empty hash, or one too long to be a stored hash string, fails at once without calling the
    // library.
    if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    std::string hash(storedHash); // must be NUL-terminated
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string NewMemberId() {
    EnsureSodium();
    // Sixteen random bytes give 32 hex characters; the hex buffer holds one more byte for the
    // terminating NUL.
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, bytes.size() * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return std::string(hex.data());
}

} // namespace pelorind::member
