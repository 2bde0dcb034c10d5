#pragma once

#include "server/store/KeywordIndex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind {

// Keyword matching shared by the search and the watch matcher; how the
// subjects are indexed is in store/KeywordIndex.h.

// FTS5 match expressions for the words of a keyword (UTF-8), empty when no
// word is of that kind. Trigram words become the AND of their trigrams
// (contentless tables take no phrases); the exact check is
// SubjectContainsAll.
std::string TrigramMatch(const std::vector<std::string>& wordsUtf8);
std::string BigramMatch(const std::vector<std::string>& wordsUtf8);

// True when the code page 949 subject contains every code page 949 word, at
// character boundaries, ignoring ASCII letter case.
bool SubjectContainsAll(std::string_view subjectCp949, const std::vector<std::string>& wordsCp949);

} // namespace pelorind
