#include "cli/Console.h"

#include <windows.h>

#include <QOperatingSystemVersion>

namespace pelorin::cli {

bool StdinIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

struct NoEcho::Saved {
    DWORD mode = 0;
};

NoEcho::NoEcho() {
    auto saved = std::make_unique<Saved>();
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(in, &saved->mode))
        return;
    if (SetConsoleMode(in, saved->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)))
        saved_ = std::move(saved);
}

NoEcho::~NoEcho() {
    if (saved_)
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_->mode);
}

// Qt asks RtlGetVersion, which tells the true version (GetVersionEx answers
// 6.2 to every program without a compatibility manifest).
std::string OsVersionText() {
    const auto v = QOperatingSystemVersion::current();
    return std::to_string(v.majorVersion()) + "." + std::to_string(v.minorVersion());
}

} // namespace pelorin::cli
