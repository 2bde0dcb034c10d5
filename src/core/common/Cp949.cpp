#include "core/common/Cp949.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace pelorin {
namespace {

// Length of the well-formed UTF-8 sequence at s (1 when it is not one).
std::size_t Utf8SequenceLength(const char* s, std::size_t left) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t len = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    if (len > left)
        return 1;
    for (std::size_t i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 1;
    return len;
}

// One iconv descriptor per direction and thread: descriptors keep state, so
// they may not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // skipUtf8: the input is UTF-8, so a character that does not convert is
    // skipped whole (one replacement per character, not per byte).
    std::string Run(std::string_view in, std::string_view replacement, bool skipUtf8) {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return std::string(in);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.reserve(in.size() * 3 / 2 + 8);
        char buf[4096];
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                // Invalid, unconvertible or incomplete input: replace it and go on.
                out.append(replacement);
                const std::size_t skip = skipUtf8 ? Utf8SequenceLength(src, left) : 1;
                src += skip;
                left -= skip;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

Converter& ToCp949() {
    thread_local Converter c("CP949", "UTF-8");
    return c;
}
Converter& FromCp949() {
    thread_local Converter c("UTF-8", "CP949");
    return c;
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
    return ToCp949().Run(utf8, "?", true);
}

std::string Cp949ToUtf8(std::string_view cp949) {
    if (IsAscii(cp949))
        return std::string(cp949);
    return FromCp949().Run(cp949, "\xEF\xBF\xBD", false);
}

std::size_t Cp949CharLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead >= 0x81 && lead <= 0xFE && pos + 1 < text.size())
        return 2;
    return 1;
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
