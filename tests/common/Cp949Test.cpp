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

// Every byte or pair that does not convert becomes exactly one replacement,
// and its neighbours come through whole, wherever it stands in the text.
TEST(Cp949, HostileCp949BecomesReplacementsWithoutLosingNeighbours) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string cp949, utf8;
    };
    const std::vector<Case> cases = {
        {"\xA2\xE8", r},                    // unassigned pair alone
        {"ab\xA2\xE8", "ab" + r},           // at the end
        {"\xA2\xE8z", r + "z"},             // at the start
        {"a\xA2\xE8z", "a" + r + "z"},      // in the middle: z is kept
        {"\xA2\xE8\xB0\xA1", r + "가"},     // before a double-byte character
        {"\xA2\xE8\xA2\xE8", r + r},        // twice in a row
        {"a\xB0", "a" + r},                 // lead byte cut at the end
        {"\xB0 z", r + " z"},               // lead byte with a blank after it
        {"\xB0\x01\xB0\xA1", r + "\x01가"}, // lead byte before a field separator
        {"\x80"
         "a",
         r + "a"}, // bytes that start no character
        {"\xFF\xFF", r + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp949ToUtf8(c.cp949), c.utf8) << testing::PrintToString(c.cp949);
    }
}

TEST(Cp949, EveryPairKeepsItsNeighbours) {
    const std::string r = "\xEF\xBF\xBD";
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            // A blank can be neither half of a double-byte character.
            const std::string out = Cp949ToUtf8("a" + pair + " ");
            const std::string alone = Cp949ToUtf8(pair);
            ASSERT_FALSE(alone.empty()) << lead << " " << trail;
            ASSERT_EQ(out, "a" + alone + " ") << lead << " " << trail;
        }
    }
}

TEST(Cp949, HostileUtf8BecomesQuestionMarksWithoutLosingNeighbours) {
    struct Case {
        std::string utf8, cp949;
    };
    const std::vector<Case> cases = {
        {"a\xF0\x9F\x98\x80", "a?"},         // emoji at the end
        {"\xF0\x9F\x98\x80가", "?\xB0\xA1"}, // before a double-byte character
        {"a\xE4\xB8", "a??"},                // cut sequence at the end
        {"a\xE4\xB8z", "a??z"},              // cut sequence in the middle: z is kept
        {"\x80\xBFz", "??z"},                // stray continuation bytes
        {"\xED\xA0\x80z", "?z"},             // encoded surrogate
        {"\xC0\xAFz", "??z"},                // overlong slash
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp949(c.utf8), c.cp949) << testing::PrintToString(c.utf8);
    }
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
    EXPECT_EQ(Cp949CharLength("\xB0"s, 0), 1u);  // lone lead byte at the end
    EXPECT_EQ(Cp949CharLength("\xB0 "s, 0), 1u); // lead byte without a second byte
    EXPECT_EQ(Cp949Utf16Length("\xB0 "s), 2u);   // as many units as it converts to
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
