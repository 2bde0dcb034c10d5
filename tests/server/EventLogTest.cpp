// pelorind's log lines: one event per line that a key=value reader splits
// back, and member ids only as pseudonyms.

#include "server/core/EventLog.h"

#include <gtest/gtest.h>

namespace pelorind {
namespace {

TEST(EventLog, OneLineOfKeyValuePairs) {
    struct Case {
        std::string_view value;
        const char* shown;
    };
    const Case cases[] = {
        {"SN00", "SN00"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a=b", "\"a=b\""},
        {"line\nbreak\r", "\"line break \""}, // never a second line
        {"back\\slash", "\"back\\\\slash\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatEvent(LogLevel::Error, "request_failed", {{"error", c.value}}),
                  std::string("level=error event=request_failed error=") + c.shown)
            << c.value;
    EXPECT_EQ(FormatEvent(LogLevel::Info, "reloaded", {{"feed_rate", "5"}, {"maintenance", "off"}}),
              "level=info event=reloaded feed_rate=5 maintenance=off");
}

TEST(EventLog, PseudonymsHideTheIdButStayTheSame) {
    const std::string a = Pseudonym("member-0001");
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(a.find("0001"), std::string::npos);
    EXPECT_EQ(Pseudonym("member-0001"), a);
    EXPECT_NE(Pseudonym("member-0002"), a);
}

} // namespace
} // namespace pelorind
