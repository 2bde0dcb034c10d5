#pragma once

// What the command line needs from the system it runs on.

#include <memory>
#include <string>
#include <vector>

namespace pelorin::cli {

// True when standard input is a terminal (a console window on Windows).
bool StdinIsTerminal();

// Echo of standard input off while it lives; nothing when standard input is
// no terminal.
class NoEcho {
public:
    NoEcho();
    ~NoEcho();
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The arguments after the program's name, in UTF-8 (on Windows from the
// command line itself: the char arguments there are in the ANSI code page,
// which loses what it cannot hold).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The running system's version as major "." minor in decimal.
std::string OsVersionText();

} // namespace pelorin::cli
