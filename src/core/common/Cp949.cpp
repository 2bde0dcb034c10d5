#include "core/common/Cp949.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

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

    // Converts a whole text, false when any part of it does not convert.
    // Where iconv stops on an error is not relied on: glibc consumes some
    // unassigned pairs whole before it reports them.
    bool Run(std::string_view in, std::string& out) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t kept = out.size();
        char buf[4096];
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                out.resize(kept);
                return false;
            }
        }
        return true;
    }

    // Splits the text into characters with sequenceLength (0: a byte that
    // starts none). Runs of well-formed characters are converted at once;
    // a run that fails is converted character by character. A character or
    // byte that does not convert becomes one replacement, and conversion
    // goes on with the very next byte, so no neighbour is lost.
    std::string Convert(std::string_view in, std::string_view replacement,
                        std::size_t (*sequenceLength)(std::string_view, std::size_t)) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 8);
        std::size_t pos = 0;
        while (pos < in.size()) {
            const std::size_t start = pos;
            for (std::size_t n; pos < in.size() && (n = sequenceLength(in, pos)) > 0;)
                pos += n;
            const std::string_view run = in.substr(start, pos - start);
            if (!run.empty() && !Run(run, out)) {
                for (std::size_t i = 0; i < run.size();) {
                    const std::size_t n = sequenceLength(run, i);
                    if (!Run(run.substr(i, n), out))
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
    return ToCp949().Convert(utf8, "?", Utf8SequenceLength);
}

std::string Cp949ToUtf8(std::string_view cp949) {
    if (IsAscii(cp949))
        return std::string(cp949);
    return FromCp949().Convert(cp949, "\xEF\xBF\xBD", Cp949SequenceLength);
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
