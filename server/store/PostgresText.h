#pragma once

#include <string>
#include <string_view>

namespace pelorind {

// Texts between the handlers (code page 949 bytes) and a PostgreSQL
// database (UTF-8). Valid characters convert as they are, so the database
// holds readable text that pg_trgm and lower() understand; a byte that is
// no code page 949 character (hostile input), or NUL (which PostgreSQL
// texts cannot hold), becomes a private-use
// character, U+10FE00 + the byte, and comes back as that byte. So every
// byte string round-trips, as it does on SQLite, and a lookup with such
// bytes simply finds nothing. Pure.
std::string ToDatabaseText(std::string_view cp949);
std::string FromDatabaseText(std::string_view utf8);

} // namespace pelorind
