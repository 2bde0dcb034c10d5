#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelorind::member {

// Work factors of argon2id. Production uses libsodium's interactive limits;
// tests lower them so that a join or login costs microseconds.
struct PasswordCost {
    unsigned long long opsLimit;
    std::size_t memLimit;

    static PasswordCost Interactive();
    static PasswordCost Minimal(); // the smallest argon2id accepts; tests only
};

// A salted argon2id hash in libsodium's self-describing string form; nullopt
// when hashing failed (out of memory). Passwords are never stored otherwise.
std::optional<std::string> HashPassword(std::string_view password, const PasswordCost& cost);

// Constant-time check of a password against a stored hash; false for a
// malformed hash.
bool VerifyPassword(std::string_view storedHash, std::string_view password);

// 128 random bits as 32 lower-case hex digits: member identifiers travel in
// later requests as the only key, so they must not be guessable.
std::string NewMemberId();

} // namespace pelorind::member
