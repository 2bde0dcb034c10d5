#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind {

class Database;

// Keyword handling shared by the search, the indexer and the watch matcher.
//
// Subjects are indexed twice, both as UTF-8 because the FTS5 tokenizers read
// UTF-8: listing_trigram (trigram tokenizer) answers words of three or more
// characters; listing_bigram holds every pair of adjacent characters inside
// a word as a token of its own ("원목의자" -> "원목 목의 의자"), so that a
// two-character word such as 의자 is one indexed token look-up. Words of one
// character, and two-character words with ASCII punctuation, have no index
// and only filter what the other words found.

// Splits a keyword at blanks; empty pieces and repeated words are dropped.
// Linear in the keyword's length.
std::vector<std::string> SplitKeywordWords(std::string_view keyword);

// Number of characters of a UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

// The bigram document of a UTF-8 subject.
std::string BigramDocument(std::string_view subjectUtf8);

// FTS5 match expressions for the words of a keyword (UTF-8), empty when no
// word is of that kind. Trigram words become the AND of their trigrams
// (contentless tables take no phrases); the exact check is
// SubjectContainsAll.
std::string TrigramMatch(const std::vector<std::string>& wordsUtf8);
std::string BigramMatch(const std::vector<std::string>& wordsUtf8);

// True when the code page 949 subject contains every code page 949 word, at
// character boundaries, ignoring ASCII letter case.
bool SubjectContainsAll(std::string_view subjectCp949, const std::vector<std::string>& wordsCp949);

// Adds one listing's subject to both keyword indexes.
void IndexSubject(Database& db, std::int64_t listingId, std::string_view subjectUtf8);

} // namespace pelorind
