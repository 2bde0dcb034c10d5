#include "server/store/KeywordIndex.h"

#include "server/store/Database.h"

#include <algorithm>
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

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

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

void IndexSubject(Database& db, std::int64_t listingId, std::string_view subjectUtf8) {
    db.Cached("INSERT INTO listing_trigram(rowid, subject) VALUES(?, ?)")
        .BindAll(listingId, subjectUtf8)
        .Run();
    db.Cached("INSERT INTO listing_bigram(rowid, pairs) VALUES(?, ?)")
        .BindAll(listingId, BigramDocument(subjectUtf8))
        .Run();
}

} // namespace pelorind
