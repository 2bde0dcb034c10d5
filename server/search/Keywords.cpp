#include "search/Keywords.h"

#include "core/common/Cp949.h"
#include "store/Database.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>

namespace pelorind {
namespace {

// Byte length of the UTF-8 sequence starting with lead byte c.
std::size_t Utf8SequenceLength(unsigned char c) {
    if (c < 0x80) {
        return 1;
    }
    if ((c >> 5) == 0x6) {
        return 2;
    }
    if ((c >> 4) == 0xE) {
        return 3;
    }
    if ((c >> 3) == 0x1E) {
        return 4;
    }
    return 1;
}

std::vector<std::string_view> Utf8Chars(std::string_view text) {
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n =
            std::min(Utf8SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An FTS5 string literal: double quotes doubled inside.
void AppendQuoted(std::string& out, std::string_view token) {
    out.push_back('"');
    for (char c : token) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendTerm(std::string& out, std::string_view token) {
    if (!out.empty()) {
        out.append(" AND ");
    }
    AppendQuoted(out, token);
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Letters compare without case; a double-byte character compares exactly,
// since its second byte may look like an ASCII letter.
bool EqualsAt(std::string_view text, std::size_t pos, std::string_view word) {
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t len = pelorin::Cp949CharLength(word, i);
        if (len == 1 ? AsciiLower(text[pos + i]) != AsciiLower(word[i])
                     : text.compare(pos + i, len, word, i, len) != 0) {
            return false;
        }
        i += len;
    }
    return true;
}

bool ContainsAtCharBoundary(std::string_view text, std::string_view word) {
    if (word.empty()) {
        return true;
    }
    for (std::size_t pos = 0; pos + word.size() <= text.size();
         pos += pelorin::Cp949CharLength(text, pos)) {
        if (EqualsAt(text, pos, word)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> SplitKeywordWords(std::string_view keyword) {
    std::vector<std::string> words;
    std::unordered_set<std::string_view> seen; // views into keyword: one pass, no rescans
    std::size_t i = 0;
    while (i < keyword.size()) {
        while (i < keyword.size() && IsBlank(keyword[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < keyword.size() && !IsBlank(keyword[end])) {
            ++end;
        }
        if (end > i && seen.insert(keyword.substr(i, end - i)).second) {
            words.emplace_back(keyword.substr(i, end - i));
        }
        i = end;
    }
    return words;
}

std::size_t Utf8Length(std::string_view utf8) {
    return Utf8Chars(utf8).size();
}

std::string BigramDocument(std::string_view subjectUtf8) {
    std::string document;
    for (const std::string& word : SplitKeywordWords(subjectUtf8)) {
        const auto chars = Utf8Chars(word);
        for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
            if (!document.empty()) {
                document.push_back(' ');
            }
            document.append(chars[i]).append(chars[i + 1]);
        }
    }
    return document;
}

std::string TrigramMatch(const std::vector<std::string>& wordsUtf8) {
    std::string match;
    for (const std::string& word : wordsUtf8) {
        const auto chars = Utf8Chars(word);
        if (chars.size() < 3) {
            continue;
        }
        // Every third trigram and the last one cover the word; the exact
        // check afterwards rules out the rare false hit.
        for (std::size_t i = 0; i + 3 <= chars.size(); i += 3) {
            AppendTerm(match, word.substr(static_cast<std::size_t>(chars[i].data() - word.data()),
                                          static_cast<std::size_t>(chars[i + 2].data() +
                                                                   chars[i + 2].size() -
                                                                   chars[i].data())));
        }
        if (chars.size() % 3 != 0) {
            const std::size_t first = chars.size() - 3;
            AppendTerm(match,
                       word.substr(static_cast<std::size_t>(chars[first].data() - word.data())));
        }
    }
    return match;
}

std::string BigramMatch(const std::vector<std::string>& wordsUtf8) {
    std::string match;
    for (const std::string& word : wordsUtf8) {
        const auto chars = Utf8Chars(word);
        // The unicode61 tokenizer cuts at ASCII punctuation, so such a pair
        // is no token of its own; it is left to the exact check.
        const bool token = std::all_of(chars.begin(), chars.end(), [](std::string_view c) {
            const auto b = static_cast<unsigned char>(c[0]);
            return b >= 0x80 || std::isalnum(b) != 0;
        });
        if (chars.size() == 2 && token) {
            AppendTerm(match, word);
        }
    }
    return match;
}

bool SubjectContainsAll(std::string_view subjectCp949, const std::vector<std::string>& wordsCp949) {
    return std::all_of(wordsCp949.begin(), wordsCp949.end(), [&](const std::string& word) {
        return ContainsAtCharBoundary(subjectCp949, word);
    });
}

void IndexSubject(Database& db, std::int64_t listingId, std::string_view subjectUtf8) {
    db.Cached("INSERT INTO listing_trigram(rowid, subject) VALUES(?, ?)")
        .BindAll(listingId, subjectUtf8)
        .Run();
    db.Cached("INSERT INTO listing_bigram(rowid, pairs) VALUES(?, ?)")
        .BindAll(listingId, BigramDocument(subjectUtf8))
        .Run();
}

} // namespace pelorind
