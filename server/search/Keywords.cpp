#include "server/search/Keywords.h"

#include "core/common/Cp949.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace pelorind {
namespace {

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

} // namespace pelorind
