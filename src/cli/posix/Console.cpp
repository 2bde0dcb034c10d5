/*
 * POSIX versions of the console helpers: the argument list, the terminal check, echo control for a
 * password prompt, and the kernel version text.
 */
#include "cli/Console.h"

#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

namespace pelorin::cli {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // argv[0], the program name, is dropped.
    return {argv + 1, argv + argc};
}

bool StdinIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

struct NoEcho::Saved {
    termios mode{};
};

// saved_ is kept only when both terminal calls succeed, so the destructor restores only a mode it
// actually changed. When stdin is not a terminal, nothing changes.
NoEcho::NoEcho() {
    auto saved = std::make_unique<Saved>();
    if (tcgetattr(STDIN_FILENO, &saved->mode) != 0)
        return;
    termios quiet = saved->mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSANOW: what is typed already stays (a script may be quick).
    if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0)
        saved_ = std::move(saved);
}

NoEcho::~NoEcho() {
    if (saved_)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_->mode);
}

// The kernel release's first two numbers ("6.1.0-18-amd64" gives "6.1").
std::string OsVersionText() {
    utsname u{};
    if (uname(&u) != 0)
        return "0.0";
    const std::string release = u.release;
    // Example: "6.1.0-18-amd64" puts the first dot at 1, and the first non-digit after it is at 3,
    // giving "6.1". A release without a dot is returned whole.
    const auto first = release.find('.');
    const auto second =
        first == std::string::npos ? first : release.find_first_not_of("0123456789", first + 1);
    return release.substr(0, second);
}

} // namespace pelorin::cli
