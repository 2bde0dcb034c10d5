// The member commands' command line: what each subcommand takes, and the
// reason given for what it does not.

#include "cli/MemberCommandLine.h"

#include <gtest/gtest.h>
#include <sstream>

namespace pelorin::cli {
namespace {

// Splits at whitespace with no quoting, as the command line arrives word by word.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Each line is parsed alone; a non-empty error only has to occur within the reason given.
TEST(MemberCommandLine, MistakesAreReported) {
    struct Case {
        const char* line;
        const char* error; // part of the reason; "" when the line is fine
    };
    const Case cases[] = {
        {"account join --name 홍길동 --email a@b.c", ""},
        {"account join --email a@b.c", "account join needs --name NAME"},
        {"account join --email a@b.c --name", "--name needs a value"},
        {"account login --email a@b.c --name x", "unknown option '--name' for account login"},
        {"account login", "account login needs --email E"},
        {"account login --email", "--email needs a value"},
        {"account login --email a@b.c --bogus", "unknown option '--bogus' for account login"},
        {"account login --email a@b.c extra", "unexpected argument 'extra'"},
        {"account login --email a@b.c --password x", "never taken from the command line"},
        {"account login --email a@b.c --password=x", "never taken from the command line"},
        {"account", "account needs one of join|login|edit"},
        {"account quit --email a@b.c", "account needs one of join|login|edit"},
        {"interest add 12 --keyword 노트북 --email a@b.c", ""},
        {"interest add --email a@b.c", "interest add needs LINKID"},
        {"interest add 1 2 --email a@b.c", "unexpected argument '2'"},
        {"interest delete 1 2 3 --email a@b.c", ""},
        {"interest delete --all --email a@b.c", ""},
        {"interest delete --email a@b.c", "interest delete needs LINKID... or --all"},
        {"interest delete 1 --all --email a@b.c", "takes LINKID... or --all, not both"},
        {"markets remove --all --email a@b.c", "unknown option '--all' for markets remove"},
        {"markets list --email a@b.c --server host", "--server takes HOST:PORT"},
        {"markets list --email a@b.c --server-port 0", "--server-port takes a port number"},
    };
    for (const Case& c : cases) {
        const ParsedMemberLine p = ParseMemberCommandLine(Words(c.line), nullptr);
        // An empty expected error demands that the parse report nothing at all; otherwise the text
        // is searched for.
        if (*c.error == '\0')
            EXPECT_EQ(p.error, "") << c.line;
        else
            EXPECT_NE(p.error.find(c.error), std::string::npos) << c.line << ": " << p.error;
    }
}

TEST(MemberCommandLine, ValuesLandWhereTheCommandReadsThem) {
    // The second argument is the web host used when no --web-host is given; here the option
    // overrides it.
    const ParsedMemberLine p = ParseMemberCommandLine(
        Words("interest delete 7 8 --email a@b.c --json --web-host http://h:1/ --server h:2"),
        "http://env");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.line.operands, (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(p.line.options.email, "a@b.c");
    EXPECT_TRUE(p.line.options.common.json);
    // The trailing "/" of the given web host is dropped.
    EXPECT_EQ(p.line.options.common.webHost, "http://h:1");
    // "--server h:2" is split at the colon into host and port.
    EXPECT_EQ(p.line.options.common.serverHost, "h");
    EXPECT_EQ(p.line.options.common.serverPort, 2);
    // Operands were given, so all stays false.
    EXPECT_FALSE(p.line.all);

    const ParsedMemberLine d = ParseMemberCommandLine(Words("markets list --email x"), "http://e/");
    ASSERT_EQ(d.error, "");
    // The fallback web host loses its trailing "/" just as the option does.
    EXPECT_EQ(d.line.options.common.webHost, "http://e");
    // With no --server option no port is set, so serverPort tests false.
    EXPECT_FALSE(d.line.options.common.serverPort);
}

} // namespace
} // namespace pelorin::cli
