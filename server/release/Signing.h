#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelorind {

// The hex seed of the development key pair kept in server/release/keys.
std::string_view DevelopmentSigningSeed();

// A signing seed from a key file: 64 hex digits (the seed) or 128 (the
// secret key, whose first half is the seed), blanks around them allowed.
std::optional<std::string> ReadSigningSeed(const std::string& fileText);

// The detached Ed25519 signature (64 bytes) of text under the key pair of
// seedHex; nullopt when the seed is not 32 bytes of hex.
std::optional<std::string> SignList(std::string_view text, std::string_view seedHex);

} // namespace pelorind
