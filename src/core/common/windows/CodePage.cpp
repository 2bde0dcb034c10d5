#include "core/common/CodePage.h"

#include <windows.h>

namespace pelorin {
namespace {

constexpr UINT kCp949 = 949;

// in (code page from) as UTF-16; false when a byte sequence is invalid.
bool ToWide(UINT from, std::string_view in, std::wstring& wide) {
    const int size = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(),
                                         static_cast<int>(in.size()), nullptr, 0);
    if (size <= 0)
        return false;
    wide.assign(static_cast<std::size_t>(size), L'\0');
    return MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()),
                               wide.data(), size) == size;
}

// UTF-16 in code page to, appended to out; false when a character has no
// code there (no best-fit look-alikes, no default character).
bool FromWide(UINT to, const std::wstring& wide, std::string& out) {
    const DWORD flags = to == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* check = to == CP_UTF8 ? nullptr : &usedDefault;
    const int size = WideCharToMultiByte(to, flags, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, check);
    if (size <= 0 || usedDefault)
        return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(to, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                            size, nullptr, check) != size ||
        usedDefault)
        return false;
    out += bytes;
    return true;
}

bool Convert(UINT from, UINT to, std::string_view in, std::string& out) {
    std::wstring wide;
    return in.empty() || (ToWide(from, in, wide) && FromWide(to, wide, out));
}

} // namespace

bool ConvertUtf8ToCp949(std::string_view in, std::string& out) {
    return Convert(CP_UTF8, kCp949, in, out);
}

bool ConvertCp949ToUtf8(std::string_view in, std::string& out) {
    return Convert(kCp949, CP_UTF8, in, out);
}

} // namespace pelorin
