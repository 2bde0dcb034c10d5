// The notice files, the fetch decisions, the ticker's steps and the rules
// of the two web panels, without widgets.
#include "core/common/Cp949.h"
#include "core/web/NoticeCycle.h"
#include "core/web/NoticeFetch.h"
#include "core/web/NoticeFile.h"
#include "core/web/WebPanelRules.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace pelorin;
using namespace pelorin::web;

// The line is trimmed first and then split at its first blank: the link comes before it and the
// text after it, with further leading blanks dropped. A line with no blank gives an empty notice.
// TplNoticeInfo is built text first, link second.
TEST(NoticeLine, LinkBeforeTheFirstBlankAndTheTextAfterIt) {
    struct Case {
        std::string line;
        TplNoticeInfo expected;
    };
    const std::vector<Case> cases = {
        {"http://h/1 " + K("새 장터 추가"), {K("새 장터 추가"), "http://h/1"}},
        {"http://h/1  " + K("두 칸 뒤"), {K("두 칸 뒤"), "http://h/1"}}, // two blanks
        {" \t http://h/2 a & b \r", {"a & b", "http://h/2"}},
        {"no-blank-at-all", {}},
        {"", {}},
        {"   ", {}},
        {"http://h/3 ", {}}, // trimmed first: no blank remains
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseNoticeLine(c.line), c.expected) << c.line;
    }
}

// Lines break on CRLF or LF. Blank-less and empty lines still yield empty notices, so positions
// follow the file, but a break at the very end adds no line.
TEST(NoticeFile, OneNoticePerLineInFileOrder) {
    const auto notices = ParseNoticeFile("http://a 1\r\nhttp://b 2\nnoblank\r\n\r\nhttp://c 3");
    ASSERT_EQ(notices.size(), 5u);
    EXPECT_EQ(notices[0], (TplNoticeInfo{"1", "http://a"}));
    EXPECT_EQ(notices[1], (TplNoticeInfo{"2", "http://b"}));
    EXPECT_EQ(notices[2], TplNoticeInfo{});
    EXPECT_EQ(notices[3], TplNoticeInfo{});
    EXPECT_EQ(notices[4], (TplNoticeInfo{"3", "http://c"}));
    EXPECT_EQ(ParseNoticeFile("http://a 1\r\n").size(), 1u); // the last break adds nothing
    EXPECT_TRUE(ParseNoticeFile("").empty());
}

// Whatever arrives, the notices hold whole code page 949 characters only.
TEST(NoticeFile, WrongEncodingOrCutShortShowsWhatCanBeRead) {
    const std::string text = K("공지 사항");
    struct Case {
        const char* what;
        std::string file;
        std::string expectedText;
    };
    // The UTF-16 cases are 22 bytes: a two-byte mark, nine two-byte ASCII characters and one
    // two-byte Hangul character, in each byte order. The last three cases expect incomplete
    // trailing characters, stray bytes, controls and a lead byte not followed by a trail byte to
    // be dropped, while readable characters are kept.
    const std::vector<Case> cases = {
        {"code page 949", "http://a " + text, text},
        {"UTF-8", "http://a 공지 사항", text},
        {"UTF-8 with its mark", "\xEF\xBB\xBFhttp://a 공지 사항", text},
        {"UTF-16LE with its mark", std::string("\xFF\xFEh\0t\0t\0p\0:\0/\0/\0a\0 \0\xF5\xAC", 22),
         K("공")},
        {"UTF-16BE with its mark", std::string("\xFE\xFF\0h\0t\0t\0p\0:\0/\0/\0a\0 \xAC\xF5", 22),
         K("공")},
        {"cut inside the last character", "http://a " + text.substr(0, text.size() - 1),
         K("공지 사")},
        {"stray bytes and controls", "http://a \x80" + K("공") + "\x1B\xFF" + K("지"), K("공지")},
        {"lead byte before a digit",
         "http://a \xB0"
         "1",
         "1"},
    };
    for (const auto& c : cases) {
        const auto notices = ParseNoticeFile(c.file);
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0].Text, c.expectedText) << c.what;
        EXPECT_EQ(notices[0].Link, "http://a") << c.what;
        // Round trip through Unicode without replacement characters.
        EXPECT_EQ(Cp949ToUtf8(notices[0].Text).find("\xEF\xBF\xBD"), std::string::npos) << c.what;
    }
}

// A web host of two files whose answers a test changes.
struct FakeHost {
    // Maps request path to body; a path that is absent counts as a failed fetch.
    std::map<std::string, std::string> files;
    // Every path requested, in order, so a test can check which files a fetch touched.
    std::vector<std::string> asked;
    // The callback captures this, so the host must outlive every fetch that uses it.
    NoticeGet Get() {
        return [this](const std::string& path, std::string& body) {
            asked.push_back(path);
            const auto it = files.find(path);
            if (it == files.end())
                return false; // down, or an HTTP error status
            body = it->second;
            return true;
        };
    }
};

// The index file is read on every fetch. The notice file is read only when the index text differs
// from LastNoticeIndex, which starts as "NONE".
TEST(NoticeFetch, TheFileIsFetchedOnlyWhenTheIndexChanges) {
    FakeHost host;
    host.files = {{kNoticeIndexPath, "1"}, {kNoticeFilePath, "http://a one\r\nhttp://b two\r\n"}};
    TplNoticeFetcher fetcher;

    auto result = fetcher.Fetch(host.Get()); // "NONE" at first: always loads
    EXPECT_TRUE(result.Loaded);
    EXPECT_EQ(result.Notices.size(), 2u);
    EXPECT_EQ(result.NextIntervalMs, kNoticeIntervalMs);
    EXPECT_EQ(fetcher.LastNoticeIndex, "1");

    host.asked.clear();
    for (int tick = 0; tick < 3; ++tick) {
        result = fetcher.Fetch(host.Get());
        EXPECT_FALSE(result.Loaded);
        EXPECT_EQ(result.NextIntervalMs, kNoticeIntervalMs);
    }
    EXPECT_EQ(host.asked, std::vector<std::string>(3, kNoticeIndexPath));

    host.files[kNoticeIndexPath] = "2";
    host.files[kNoticeFilePath] = "http://c three\r\n";
    result = fetcher.Fetch(host.Get());
    ASSERT_TRUE(result.Loaded);
    EXPECT_EQ(result.Notices, (std::vector<TplNoticeInfo>{{"three", "http://c"}}));
}

// A failure at either step asks for the retry interval and leaves LastNoticeIndex unchanged, so
// the next fetch starts over from the index.
TEST(NoticeFetch, FailuresRetrySoonAndRememberNothing) {
    FakeHost host;
    TplNoticeFetcher fetcher;
    // The index cannot be read.
    auto result = fetcher.Fetch(host.Get());
    EXPECT_EQ(result.NextIntervalMs, kNoticeRetryMs);
    EXPECT_EQ(fetcher.LastNoticeIndex, "NONE");

    // A changed index, but the notice file fails (404): the retry fetches
    // the notice file again.
    host.files[kNoticeIndexPath] = "7";
    result = fetcher.Fetch(host.Get());
    EXPECT_EQ(result.NextIntervalMs, kNoticeRetryMs);
    EXPECT_FALSE(result.Loaded);
    // The index is stored only after the notice file was read, which is why the retry below asks
    // for both files.
    EXPECT_EQ(fetcher.LastNoticeIndex, "NONE");
    host.files[kNoticeFilePath] = "http://a back";
    host.asked.clear();
    result = fetcher.Fetch(host.Get());
    EXPECT_TRUE(result.Loaded);
    EXPECT_EQ(host.asked, (std::vector<std::string>{kNoticeIndexPath, kNoticeFilePath}));

    // An empty notice file counts as fetched and changes nothing.
    host.files[kNoticeIndexPath] = "8";
    host.files[kNoticeFilePath] = "";
    result = fetcher.Fetch(host.Get());
    EXPECT_FALSE(result.Loaded);
    EXPECT_EQ(result.NextIntervalMs, kNoticeIntervalMs);
    // Although nothing is loaded, index "8" is remembered and the normal interval is used, so the
    // empty file is not fetched again.
    EXPECT_EQ(fetcher.LastNoticeIndex, "8");
}

// Next writes the next top position and returns false once the cycle has ended.
TEST(NoticeCycle, ScrollsInRestsAndScrollsOut) {
    const int paneHeight = 18, textHeight = 12;
    TplNoticeCycle cycle(paneHeight, textHeight);
    std::vector<int> tops;
    int top = 0;
    while (cycle.Next(top))
        tops.push_back(top);
    EXPECT_EQ(cycle.CurrentPhase(), TplNoticeCycle::Done);
    // In: 19 down to 5; resting: 100 steps at 4; out: 4 down to -12.
    ASSERT_EQ(tops.size(), 15u + 100u + 17u);
    EXPECT_EQ(tops.front(), paneHeight + 1);
    EXPECT_EQ(tops[14], 5);
    for (int i = 15; i < 115; ++i)
        EXPECT_EQ(tops[i], 4);
    // The first step of the way out repeats the resting position 4, then moves up one at a time to
    // -12, giving 17 steps out.
    EXPECT_EQ(tops[115], 4);
    EXPECT_EQ(tops.back(), -textHeight);
    EXPECT_FALSE(cycle.Next(top)); // stays ended
}

// With a text height of 0, the cycle still runs its full scroll-in and rest phases, so the steps
// times kNoticeStepDelayMs exceed 5000 ms.
TEST(NoticeCycle, AnEmptyNoticeStillTakesAFullPass) {
    TplNoticeCycle cycle(18, 0);
    int steps = 0, top = 0;
    while (cycle.Next(top))
        ++steps;
    EXPECT_GT(steps * kNoticeStepDelayMs, 5000); // more than five seconds
}

TEST(KeywordLink, SchemeAnyCaseTrailingSlashAndBlanks) {
    struct Case {
        std::string url;
        std::optional<std::string> keyword;
    };
    const std::vector<Case> cases = {
        {"LINK://" + K("캠핑의자") + "/", K("캠핑의자")},
        {"link://iPhone/", "iPhone"},
        {"Link://" + K("아이폰") + "%2013/", K("아이폰 13")},
        {"LINK://a%2Fb%20c", "a%2Fb c"}, // only %20 is decoded
        {"LINK://x//", "x/"},            // one slash dropped
        {"LINK://", ""},
        {"http://host/LINK://x/", std::nullopt},
        {"LINK:/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeywordFromLink(c.url), c.keyword) << c.url;
    }
}

// Every line, the last included, must end with CRLF, since the loop asserts a break after each
// one; the page splits into exactly twelve lines.
TEST(OfflineBanner, TwelveLinesInCodePage949) {
    const std::string page = OfflineBannerPage();
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < page.size();) {
        const std::size_t end = page.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(page.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], "<title>Not_connected</title>");
    EXPECT_EQ(lines[7], K("<td width=\"690\" align=\"center\" valign=\"center\"><font "
                          "face=\"돋움\" size=\"2\">인터넷 연결이 원활하지 않습니다.</font></td>"));
    EXPECT_EQ(lines[11], "</html>");
}

} // namespace
