/*
 * Converts between code page 949 bytes and UTF-8 in both directions, with a byte escape for what
 * does not convert. Both directions pass ASCII without NUL through unchanged. Otherwise
 * ToDatabaseText tries one conversion of the whole text and falls back to converting character by
 * character, escaping each byte that fails. FromDatabaseText finds the escapes with EscapeAt and
 * converts the runs between them.
 */
#include "server/store/PostgresText.h"

#include "core/common/Cp949.h"

namespace pelorind {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr char kEscapeLead = '\xF4';                      // U+10FE00..U+10FEFF: F4 8F B8..BB xx

// ASCII without NUL, which PostgreSQL texts cannot hold.
bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Spreads the byte over the last two UTF-8 bytes: 0x81 becomes F4 8F BA 81, and NUL becomes F4 8F
// B8 80.
void AppendEscape(std::string& out, unsigned char byte) {
    out.push_back(kEscapeLead);
    out.push_back('\x8F');
    out.push_back(static_cast<char>(0xB8 | (byte >> 6)));
    out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

// The byte an escape at pos stands for, or -1 when there is none.
int EscapeAt(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size() || text[pos] != kEscapeLead || text[pos + 1] != '\x8F') {
        return -1;
    }
    const auto third = static_cast<unsigned char>(text[pos + 2]);
    const auto fourth = static_cast<unsigned char>(text[pos + 3]);
    // Takes the two high bits from the third byte and the six low bits from the fourth: F4 8F BA
    // 81 gives 0x81.
    if ((third & 0xFC) != 0xB8 || (fourth & 0xC0) != 0x80) {
        return -1;
    }
    return static_cast<int>(((third & 0x03) << 6) | (fourth & 0x3F));
}

} // namespace

std::string ToDatabaseText(std::string_view cp949) {
    if (IsAscii(cp949)) {
        return std::string(cp949);
    }
    std::string whole = pelorin::Cp949ToUtf8(cp949);
    // The whole conversion stands when it produced no U+FFFD and the input had no NUL to escape.
    if (whole.find(kReplacement) == std::string::npos && cp949.find('\0') == std::string::npos) {
        return whole;
    }
    // Character by character: what converts, converts; other bytes escape.
    std::string out;
    for (std::size_t pos = 0; pos < cp949.size();) {
        const auto byte = static_cast<unsigned char>(cp949[pos]);
        if (byte < 0x80 && byte != 0) {
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        // A two-byte character that does not convert on its own escapes only its first byte; the
        // second byte is then examined by itself.
        if (pelorin::Cp949CharLength(cp949, pos) == 2) {
            const std::string one = pelorin::Cp949ToUtf8(cp949.substr(pos, 2));
            if (one.find(kReplacement) == std::string::npos) {
                out += one;
                pos += 2;
                continue;
            }
        }
        AppendEscape(out, byte);
        ++pos;
    }
    return out;
}

std::string FromDatabaseText(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    // Without any F4 byte there can be no escape, so one conversion does.
    if (utf8.find(kEscapeLead) == std::string_view::npos) {
        return pelorin::Utf8ToCp949(utf8);
    }
    std::string out;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const int byte = EscapeAt(utf8, pos);
        if (byte < 0) {
            // A byte that starts no escape stays in the current run and is converted with it.
            ++pos;
            continue;
        }
        out += pelorin::Utf8ToCp949(utf8.substr(start, pos - start));
        out.push_back(static_cast<char>(byte));
        pos += 4;
        start = pos;
    }
    out += pelorin::Utf8ToCp949(utf8.substr(start));
    return out;
}

} // namespace pelorind
