/*
 * Checks that Trim strips blank and control bytes from both ends only, leaving inner blanks, DEL
 * and high bytes, and that TrimWhere strips whatever bytes its predicate accepts.
 */
#include "core/common/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace pelorin;
using namespace std::string_literals;

TEST(Text, TrimDropsBlanksAndControlBytesAtBothEnds) {
    struct Case {
        std::string in, out;
    };
    // The "s" literal keeps the embedded zero bytes; a plain char literal would end at the first
    // one and the case would test nothing.
    const std::vector<Case> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {" \t a b \x01\r\n", "a b"},
        {"\t a@b.kr \r\n", "a@b.kr"},
        {"\0x\0"s, "x"},
        {"a  b", "a  b"},           // inner blanks stay
        {" \xB0\xA1 ", "\xB0\xA1"}, // a code page 949 character is whole
        {"\x7F"
         "a\x7F",
         "\x7F"
         "a\x7F"}, // DEL is no blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(Trim(c.in), c.out) << c.in;
}

TEST(Text, TrimWhereUsesTheGivenBytes) {
    // IsBlankByte leaves DEL alone, as the last Trim case shows, so this predicate adds DEL to
    // strip it from both ends.
    const auto blankOrDel = [](char ch) { return IsBlankByte(ch) || ch == '\x7F'; };
    EXPECT_EQ(TrimWhere("\x7F a \x7F", blankOrDel), "a");
    EXPECT_EQ(TrimWhere("--a-b--", [](char ch) { return ch == '-'; }), "a-b");
    // When every byte matches, nothing is left.
    EXPECT_EQ(TrimWhere("---", [](char ch) { return ch == '-'; }), "");
}

} // namespace
