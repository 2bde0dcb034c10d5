#include "core/common/Cp949.h"

#include "core/common/CodePage.h"

namespace pelorin {
namespace {

// Length of the well-formed UTF-8 sequence at text[pos], 0 when no sequence
// starts there (a stray continuation byte, a bad lead, a cut sequence).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = 0;
    if (lead < 0x80)
        len = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    if (len == 0 || len > text.size() - pos)
        return 0;
    for (std::size_t i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80)
            return 0;
    return len;
}

bool IsCp949Lead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
bool IsCp949Trail(unsigned char c) {
    return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0x81 && c <= 0xFE);
}

// Length of the code page 949 character at text[pos]: 1 for ASCII, 2 for a
// lead byte with a valid second byte, 0 for a byte that starts no character.
std::size_t Cp949SequenceLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return 1;
    if (IsCp949Lead(lead) && pos + 1 < text.size() &&
        IsCp949Trail(static_cast<unsigned char>(text[pos + 1])))
        return 2;
    return 0;
}

// Splits the text into characters with sequenceLength (0: a byte that
// starts none). Runs of well-formed characters are converted at once with
// run; a run that fails is converted character by character. A character or
// byte that does not convert becomes one replacement, and conversion goes on
// with the very next byte, so no neighbour is lost.
std::string Convert(std::string_view in, std::string_view replacement,
                    std::size_t (*sequenceLength)(std::string_view, std::size_t),
                    bool (*run)(std::string_view, std::string&)) {
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::size_t start = pos;
        for (std::size_t n; pos < in.size() && (n = sequenceLength(in, pos)) > 0;)
            pos += n;
        const std::string_view text = in.substr(start, pos - start);
        if (!text.empty() && !run(text, out)) {
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t n = sequenceLength(text, i);
                if (!run(text.substr(i, n), out))
                    out.append(replacement);
                i += n;
            }
        }
        if (pos < in.size()) {
            out.append(replacement);
            ++pos;
        }
    }
    return out;
}

bool IsAscii(std::string_view s) {
    for (unsigned char ch : s)
        if (ch >= 0x80)
            return false;
    return true;
}

} // namespace

std::string Utf8ToCp949(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    return Convert(utf8, "?", Utf8SequenceLength, ConvertUtf8ToCp949);
}

std::string Cp949ToUtf8(std::string_view cp949) {
    if (IsAscii(cp949))
        return std::string(cp949);
    return Convert(cp949, "\xEF\xBF\xBD", Cp949SequenceLength, ConvertCp949ToUtf8);
}

std::size_t Cp949CharLength(std::string_view text, std::size_t pos) {
    return Cp949SequenceLength(text, pos) == 2 ? 2 : 1;
}

std::string_view Cp949Truncate(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len = Cp949CharLength(text, pos);
        if (pos + len > maxBytes)
            break;
        pos += len;
    }
    return text.substr(0, pos);
}

std::size_t Cp949Utf16Length(std::string_view cp949) {
    // Every character of code page 949 lies in the Basic Multilingual Plane,
    // so one character is one UTF-16 unit.
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < cp949.size(); pos += Cp949CharLength(cp949, pos))
        ++count;
    return count;
}

namespace {
template <typename F> std::string MapAscii(std::string_view text, F f) {
    std::string out(text);
    for (std::size_t pos = 0; pos < out.size();) {
        const std::size_t len = Cp949CharLength(out, pos);
        if (len == 1)
            out[pos] = f(out[pos]);
        pos += len;
    }
    return out;
}
} // namespace

std::string Cp949Upper(std::string_view text) {
    return MapAscii(text, [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; });
}
std::string Cp949Lower(std::string_view text) {
    return MapAscii(text, [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
}

} // namespace pelorin
