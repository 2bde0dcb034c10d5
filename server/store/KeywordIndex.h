#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind {

class Database;

// The keyword indexes of listing subjects, kept beside the listings.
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

// The characters of a UTF-8 text, each as a view into it.
std::vector<std::string_view> Utf8Chars(std::string_view text);

// Number of characters of a UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

// The bigram document of a UTF-8 subject.
std::string BigramDocument(std::string_view subjectUtf8);

// Adds one listing's subject to both keyword indexes.
void IndexSubject(Database& db, std::int64_t listingId, std::string_view subjectUtf8);

} // namespace pelorind
