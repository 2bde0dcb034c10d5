/*
 * Windows console helpers: whether standard input is a console, hiding typed input while a NoEcho
 * object lives, the program's arguments as UTF-8 rebuilt from the wide command line, and the
 * system's major.minor version. NoEcho saves the console input mode when it is built and puts it
 * back when it is destroyed.
 */
#include "cli/Console.h"

#include <windows.h>

#include <QOperatingSystemVersion>
#include <shellapi.h>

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
    // saved_ is set only when echo was really switched off, so the destructor restores a mode only
    // where this constructor changed it.
    if (SetConsoleMode(in, saved->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)))
        saved_ = std::move(saved);
}

NoEcho::~NoEcho() {
    if (saved_)
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_->mode);
}

// argc and argv are ignored; the arguments come from the UTF-16 command line so that non-ASCII
// text survives, and entry 0 (the program) is skipped.
std::vector<std::string> CommandLineArguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return args;
    for (int i = 1; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // The size counted with length -1 includes the terminating null, so the string gets size -
        // 1 bytes and the null goes into the string's own spare byte.
        std::string arg(size > 0 ? size - 1 : 0, '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
}

// Qt asks RtlGetVersion, which tells the true version (GetVersionEx answers
// 6.2 to every program without a compatibility manifest).
std::string OsVersionText() {
    const auto v = QOperatingSystemVersion::current();
    return std::to_string(v.majorVersion()) + "." + std::to_string(v.minorVersion());
}

} // namespace pelorin::cli
