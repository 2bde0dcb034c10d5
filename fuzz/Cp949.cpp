// The code-page conversions: any bytes taken as code page 949 and as UTF-8.
// Every character converts to exactly one UTF-16 unit (a replacement counts
// as one), so the lengths the rest of the program counts agree with what it
// shows; truncating and case mapping keep to character boundaries.
#include "core/common/Cp949.h"

#include "FuzzCheck.h"

#include <string>

namespace {

std::size_t CodePoints(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    const std::string_view in = fuzz::Bytes(data, size);

    const std::string utf8 = Cp949ToUtf8(in);
    FUZZ_CHECK(CodePoints(utf8) == Cp949Utf16Length(in));
    FUZZ_CHECK(Cp949ToUtf8(Utf8ToCp949(utf8)).size() == utf8.size() ||
               utf8.find("\xEF\xBF\xBD") != std::string::npos);

    const std::string cp949 = Utf8ToCp949(in);
    Cp949ToUtf8(cp949);

    for (std::size_t max : {std::size_t{0}, std::size_t{1}, size / 2, size}) {
        const std::string_view cut = Cp949Truncate(in, max);
        FUZZ_CHECK(cut.size() <= max && in.substr(0, cut.size()) == cut);
        FUZZ_CHECK(Cp949Utf16Length(cut) <= Cp949Utf16Length(in));
    }
    FUZZ_CHECK(Cp949Upper(in).size() == size && Cp949Lower(in).size() == size);
    return 0;
}
