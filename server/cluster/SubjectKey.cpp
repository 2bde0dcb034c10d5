#include "server/cluster/SubjectKey.h"

#include "core/common/Cp949.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

namespace pelorind::cluster {
namespace {

// Hangul names of brands and models, and unit words, as sellers write them
// in Latin letters.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kAliases{{
    {"아이폰", "iphone"},
    {"아이패드", "ipad"},
    {"맥북", "macbook"},
    {"에어팟", "airpods"},
    {"애플워치", "applewatch"},
    {"애플", "apple"},
    {"갤럭시", "galaxy"},
    {"삼성", "samsung"},
    {"엘지", "lg"},
    {"플스", "ps"},
    {"플레이스테이션", "ps"},
    {"닌텐도", "nintendo"},
    {"스위치", "switch"},
    {"캐논", "canon"},
    {"니콘", "nikon"},
    {"소니", "sony"},
    {"후지필름", "fujifilm"},
    {"다이슨", "dyson"},
    {"기가", "gb"},
    {"테라", "tb"},
    {"프로", "pro"},
    {"맥스", "max"},
    {"미니", "mini"},
    {"울트라", "ultra"},
    {"에어", "air"},
    {"플러스", "plus"},
    {"워치", "watch"},
    {"버즈", "buds"},
    {"탭", "tab"},
    {"노트", "note"},
}};

// Words that tell how and where the item is sold, not what it is. A renamed repost
// changes these and keeps the rest.
constexpr std::array<std::string_view, 55> kSaleWords{
    "팝니다", "판매", "판매합니다", "급처", "급처합니다", "급매", "싸게", "팔아요", "내놓습니다",
    "정리합니다", "택포", "네고", "네고가능", "직거래", "풀박스", "일괄", "세트", "박스", "포함",
    "가격내림", "교환가능", "선물용", "미개봉", "새상품", "s급", "a급", "b급", "거의", "새것",
    "사용감", "있음", "정품", "중고", "상태", "좋은", "깨끗한", "리퍼", "급", "끌올", "재업",
    // Where to meet says nothing of the item.
    "서울", "부산", "대구", "인천", "광주", "대전", "울산", "수원", "성남", "고양", "용인", "창원",
    "전주", "청주", "제주"};

bool IsHangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x3131 && c <= 0x318E);
}

enum class Script { None, Hangul, Latin, Digit, Other };

Script ScriptOf(char32_t c) {
    if (c >= '0' && c <= '9') {
        return Script::Digit;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return Script::Latin;
    }
    if (IsHangul(c)) {
        return Script::Hangul;
    }
    // CJK ideographs and other letters of the legacy code page.
    if (c >= 0x4E00 && c <= 0x9FFF) {
        return Script::Other;
    }
    return Script::None; // spacing, punctuation, symbols
}

// Decodes one code point of valid UTF-8 (the converter's output).
char32_t Next(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    ++i;
    for (; extra > 0 && i < s.size(); --extra, ++i) {
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    return c;
}

void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool IsSaleWord(std::string_view word) {
    return std::find(kSaleWords.begin(), kSaleWords.end(), word) != kSaleWords.end();
}

std::string_view Alias(std::string_view word) {
    for (const auto& [hangul, latin] : kAliases) {
        if (word == hangul) {
            return latin;
        }
    }
    return word;
}

// Splits one space-free word at changes of script and keeps the pieces
// that name the item.
void AddPieces(std::string_view word, std::vector<std::string>& out) {
    std::string piece;
    Script current = Script::None;
    auto flush = [&] {
        if (!piece.empty() && !IsSaleWord(piece)) {
            out.emplace_back(Alias(piece));
        }
        piece.clear();
    };
    for (std::size_t i = 0; i < word.size();) {
        const char32_t c = Next(word, i);
        const Script script = ScriptOf(c);
        if (script != current) {
            flush();
            current = script;
        }
        Append(piece, c);
    }
    flush();
}

} // namespace

std::vector<std::string> SubjectWords(std::string_view subjectCp949) {
    // Bounded input: a subject is at most a few hundred bytes on the wire.
    const std::string utf8 = pelorin::Cp949ToUtf8(subjectCp949.substr(0, 400));
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty() && !IsSaleWord(word)) {
            AddPieces(word, words);
        }
        word.clear();
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = Next(utf8, i);
        if (ScriptOf(c) == Script::None) {
            flush(); // "EOS-R6" reads as "EOS R6"
            continue;
        }
        Append(word, c);
    }
    flush();
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

std::string SubjectKey(std::string_view subjectCp949) {
    std::string key;
    for (const std::string& word : SubjectWords(subjectCp949)) {
        if (!key.empty()) {
            key.push_back(' ');
        }
        key += word;
    }
    return key;
}

std::vector<std::string> WordsOfKey(std::string_view key) {
    std::vector<std::string> words;
    while (!key.empty()) {
        const auto space = key.find(' ');
        if (space != 0) {
            words.emplace_back(key.substr(0, space));
        }
        if (space == std::string_view::npos) {
            break;
        }
        key.remove_prefix(space + 1);
    }
    return words;
}

double WordOverlap(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() || b.empty()) {
        return 0.0;
    }
    std::vector<std::string> shared;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(shared));
    const std::size_t all = a.size() + b.size() - shared.size();
    return static_cast<double>(shared.size()) / static_cast<double>(all);
}

} // namespace pelorind::cluster
