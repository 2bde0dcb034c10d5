// pelorind markets: a command line it cannot use is refused with its reason
// and the usage, before any database is opened.

#include "server/ingest/MarketsCommand.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Each case pairs an argument list the markets command must refuse with a phrase its error text
// has to contain; the last three show that an option given to the wrong verb, or one not known at
// all, is named back in the error.
TEST(MarketsCommandLine, RefusesWhatItCannotUse) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "markets needs add or token and a market name"},
        {{"add"}, "markets needs add or token and a market name"},
        {{"rename", "x"}, "markets needs add or token and a market name"},
        {{"add", "--rank"}, "a market name is 1 to 60 bytes"},
        {{"add", std::string(61, 'm')}, "a market name is 1 to 60 bytes"},
        {{"add", "m", "--rank", "5"}, "--rank is 1 (top 15 %) to 4"},
        {{"add", "m", "--rank", "12"}, "--rank is 1 (top 15 %) to 4"},
        {{"add", "m", "--rank"}, "--rank is 1 (top 15 %) to 4"},
        {{"add", "m", "--revoke"}, "--revoke"},
        {{"token", "m", "--rank", "2"}, "--rank"},
        {{"token", "m", "--no-such-option"}, "--no-such-option"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        // Exit status 2 marks a refused command line; every refusal also prints the usage, and
        // standard output stays empty so a refusal never looks like a result.
        EXPECT_EQ(pelorind::ingest::RunMarketsCommand(c.args, out, err), 2) << c.says;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("usage: pelorind markets"), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
    }
}

} // namespace
