#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind::cache {

// Which kept replies an arriving listing could change is found from the
// characters of its subject, as the watch matcher finds the watches: every
// keyword reply is filed under one character pair (or the single character)
// of its longest word, and a subject offers all of its characters and
// pairs. Characters are cut as the search cuts them (Cp949CharLength),
// ASCII letters lower-cased, so a subject the search finds a word in always
// offers that word's key.

// The key a reply with these keyword words is filed under; nullopt when no
// key is safe (no words, or a word with a byte that is no character of
// code page 949), and the reply is checked against every arrival instead.
std::optional<std::uint32_t> WordsKey(const std::vector<std::string>& wordsCp949);

// Every key a subject offers, sorted, each once.
std::vector<std::uint32_t> SubjectKeys(std::string_view subjectCp949);

} // namespace pelorind::cache
