#include "core/common/Cp949.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pelorin;
using namespace std::string_literals;

TEST(Cp949, ConvertsBothWays) {
    struct Case {
        std::string utf8, cp949;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"가", "\xB0\xA1"},
        {"펠로리", "\xC6\xE7\xB7\xCE\xB8\xAE"},
        {"a가b", "a\xB0\xA1"
                 "b"},
        {"똠", "\x8C\x63"}, // extended (UHC) syllable, second byte below 0x80
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp949(c.utf8), c.cp949) << c.utf8;
        EXPECT_EQ(Cp949ToUtf8(c.cp949), c.utf8) << c.utf8;
    }
}

TEST(Cp949, UnconvertibleBytesAreReplaced) {
    EXPECT_EQ(Utf8ToCp949("a\xF0\x9F\x98\x80z"), "a?z"); // emoji: not in code page 949
    EXPECT_EQ(Cp949ToUtf8("a\xFFz"), "a\xEF\xBF\xBDz");  // invalid lead byte
}

TEST(Cp949, SeparatorsSurviveConversion) {
    EXPECT_EQ(Utf8ToCp949("가\x01나\x02"), "\xB0\xA1\x01\xB3\xAA\x02");
    EXPECT_EQ(Cp949ToUtf8("\xB0\xA1\x04\x04"), "가\x04\x04");
}

TEST(Cp949, CharLengthTruncateAndUtf16Length) {
    const std::string s = K("가a나");
    EXPECT_EQ(Cp949CharLength(s, 0), 2u);
    EXPECT_EQ(Cp949CharLength(s, 2), 1u);
    EXPECT_EQ(Cp949Truncate(s, 1), "");
    EXPECT_EQ(Cp949Truncate(s, 2), K("가"));
    EXPECT_EQ(Cp949Truncate(s, 4), K("가a"));
    EXPECT_EQ(Cp949Truncate(s, 5), s);
    EXPECT_EQ(Cp949Utf16Length(s), 3u);
    EXPECT_EQ(Cp949CharLength("\xB0"s, 0), 1u); // lone lead byte at the end
}

TEST(Cp949, CaseMappingTouchesOnlyAscii) {
    // 0x8C 0x63: the second byte is 'c' and must stay lower case.
    const std::string s = "ab\x8C\x63"
                          "cd";
    EXPECT_EQ(Cp949Upper(s), "AB\x8C\x63"
                             "CD");
    EXPECT_EQ(Cp949Lower("AB\x8C\x43"s), "ab\x8C\x43"s);
}

TEST(Cp949, SafeFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<int> ok(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&ok, t] {
            for (int i = 0; i < 2000; ++i)
                if (Cp949ToUtf8(Utf8ToCp949("펠로리 " + std::to_string(i))) ==
                    "펠로리 " + std::to_string(i))
                    ++ok[t];
        });
    for (auto& th : threads)
        th.join();
    for (int v : ok)
        EXPECT_EQ(v, 2000);
}

} // namespace
