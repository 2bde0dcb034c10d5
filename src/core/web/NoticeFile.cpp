#include "core/web/NoticeFile.h"

#include "core/common/Cp949.h"
#include "core/common/Text.h"

#include <cstdint>

namespace pelorin::web {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

bool IsBlankOrControl(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

// Also drops DEL, which a notice line may carry from a hand-edited file.
std::string_view TrimLine(std::string_view s) {
    return TrimWhere(s, [](char c) { return IsBlankOrControl(static_cast<unsigned char>(c)); });
}

// Length of the well-formed UTF-8 sequence at pos, 0 when there is none.
std::size_t Utf8Length(std::string_view s, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    std::size_t len = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    if (len == 0 || pos + len > s.size())
        return 0;
    for (std::size_t i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80)
            return 0;
    return len;
}

// UTF-8 rather than code page 949: every byte belongs to a well-formed
// sequence and at least one three-byte sequence (every Hangul syllable in
// UTF-8) occurs. Code page 949 Hangul starts with bytes 0xB0..0xC8, which
// cannot start a three-byte sequence, so Korean text in code page 949 never
// passes.
bool LooksLikeUtf8(std::string_view s) {
    bool threeBytes = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t len = Utf8Length(s, pos);
        if (len == 0)
            return false;
        threeBytes = threeBytes || len >= 3;
        pos += len;
    }
    return threeBytes;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 after its byte-order mark to UTF-8; unpaired surrogates and an odd
// last byte are dropped.
std::string Utf16ToUtf8(std::string_view s, bool bigEndian) {
    std::string out;
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(s[i]);
        const auto b = static_cast<unsigned char>(s[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        const std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
            }
            continue;
        }
        if (u < 0xD800 || u > 0xDFFF)
            AppendUtf8(out, u);
    }
    return out;
}

// UTF-8 without replacement characters and without control characters
// other than tab, CR and LF.
std::string WithoutBrokenCharacters(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        if (utf8.substr(pos, kReplacement.size()) == kReplacement) {
            pos += kReplacement.size();
            continue;
        }
        const auto c = static_cast<unsigned char>(utf8[pos]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
            ++pos;
            continue;
        }
        out += utf8[pos++];
    }
    return out;
}

} // namespace

TplNoticeInfo ParseNoticeLine(std::string_view line) {
    line = TrimLine(line);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return {};
    TplNoticeInfo notice;
    notice.Link = std::string(TrimLine(line.substr(0, blank)));
    notice.Text = std::string(TrimLine(line.substr(blank + 1)));
    return notice;
}

std::string ReadableNoticeText(std::string_view text) {
    std::string utf8;
    if (text.starts_with("\xEF\xBB\xBF")) {
        utf8 = std::string(text.substr(3));
    } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        utf8 = Utf16ToUtf8(text.substr(2), text[0] == '\xFE');
    } else if (LooksLikeUtf8(text)) {
        utf8 = std::string(text);
    } else {
        // Code page 949: what does not decode becomes U+FFFD and is dropped.
        utf8 = Cp949ToUtf8(text);
    }
    // Characters that code page 949 lacks become '?', a character of its own.
    return Utf8ToCp949(WithoutBrokenCharacters(utf8));
}

std::vector<TplNoticeInfo> ParseNoticeFile(std::string_view text) {
    const std::string readable = ReadableNoticeText(text);
    std::vector<TplNoticeInfo> notices;
    std::string_view rest = readable;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        notices.push_back(ParseNoticeLine(rest.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return notices;
}

} // namespace pelorin::web
