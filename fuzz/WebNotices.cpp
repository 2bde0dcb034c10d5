// What the window's web panels read from the web host: notice.txt (in any
// encoding or cut short) and its lines, the notice index deciding whether
// notice.txt is fetched again, the keyword of a "LINK://" link, and the
// ticker's pass over a pane of any size.
//
// Input: the first byte says which GETs fail (bit 0 the index, bit 1
// notice.txt, bits 2 and 3 the same on the second tick); the rest is the
// index up to the first NUL and notice.txt after it. The whole input is also
// a notice file and a link on its own.
#include "FuzzCheck.h"
#include "core/common/Cp949.h"
#include "core/web/NoticeCycle.h"
#include "core/web/NoticeFetch.h"
#include "core/web/NoticeFile.h"
#include "core/web/WebPanelRules.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using namespace pelorin;
using namespace pelorin::web;

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

void CheckNotices(std::string_view text) {
    const std::string readable = ReadableNoticeText(text);
    // Whole characters of code page 949 only, no control but tab and line
    // breaks.
    FUZZ_CHECK(Cp949ToUtf8(readable).find("\xEF\xBF\xBD") == std::string::npos);
    for (const char c : readable)
        FUZZ_CHECK(!IsBlankOrControl(c) || c == ' ' || c == '\t' || c == '\r' || c == '\n');

    const std::vector<TplNoticeInfo> notices = ParseNoticeFile(text);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < readable.size(); ++lines) {
        const std::size_t end = readable.find('\n', at);
        at = end == std::string::npos ? readable.size() : end + 1;
    }
    FUZZ_CHECK(notices.size() == lines);
    for (const TplNoticeInfo& n : notices) {
        FUZZ_CHECK(n.Link.find(' ') == std::string::npos);
        for (const std::string* t : {&n.Link, &n.Text}) {
            FUZZ_CHECK(t->find('\n') == std::string::npos);
            FUZZ_CHECK(t->empty() ||
                       (!IsBlankOrControl(t->front()) && !IsBlankOrControl(t->back())));
        }
        FUZZ_CHECK(n.Link.empty() == n.Text.empty());
    }
}

void CheckLink(std::string_view url) {
    const auto keyword = KeywordFromLink(url);
    if (!keyword)
        return;
    FUZZ_CHECK(url.size() >= 7 && Cp949Upper(url.substr(0, 7)) == "LINK://");
    FUZZ_CHECK(keyword->size() <= url.size() - 7);
    FUZZ_CHECK(keyword->find("%20") == std::string::npos);
}

// Two ticks of the fetch timer against a host answering index and text,
// failing where flags say.
void CheckFetch(unsigned flags, const std::string& index, const std::string& text) {
    TplNoticeFetcher fetcher;
    for (int tick = 0; tick < 2; ++tick, flags >>= 2) {
        const std::string before = fetcher.LastNoticeIndex;
        const bool indexFails = (flags & 1) != 0;
        const bool textFails = (flags & 2) != 0;
        int gets = 0;
        const NoticeFetchResult r = fetcher.Fetch([&](const std::string& path, std::string& body) {
            ++gets;
            const bool isIndex = path == kNoticeIndexPath;
            FUZZ_CHECK(isIndex == (gets == 1));
            body = isIndex ? index : text;
            return !(isIndex ? indexFails : textFails);
        });
        const bool unchanged = !indexFails && index == before;
        if (indexFails || (!unchanged && textFails)) {
            FUZZ_CHECK(r.NextIntervalMs == kNoticeRetryMs && !r.Loaded);
            FUZZ_CHECK(fetcher.LastNoticeIndex == before);
            continue;
        }
        FUZZ_CHECK(r.NextIntervalMs == kNoticeIntervalMs);
        FUZZ_CHECK(gets == (unchanged ? 1 : 2));
        FUZZ_CHECK(fetcher.LastNoticeIndex == index);
        if (unchanged) {
            FUZZ_CHECK(!r.Loaded);
        } else {
            FUZZ_CHECK(r.Loaded == !r.Notices.empty());
            if (!text.empty())
                FUZZ_CHECK(r.Notices == ParseNoticeFile(text));
        }
    }
}

// The ticker's pass ends, after no more steps than the distance it scrolls
// plus the rest, and stays ended.
void CheckCycle(int pane, int textHeight, int step) {
    TplNoticeCycle cycle(pane, textHeight, step);
    const long bound =
        (static_cast<long>(std::max(pane, 0)) + std::max(textHeight, 0) + 8) / std::max(step, 1) +
        kNoticeRestSteps + 4;
    long steps = 0;
    int top = 0;
    while (cycle.Next(top)) {
        FUZZ_CHECK(++steps <= bound);
        FUZZ_CHECK(top <= pane + 1);
    }
    FUZZ_CHECK(cycle.CurrentPhase() == TplNoticeCycle::Done && !cycle.Next(top));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in = fuzz::Bytes(data, size);
    CheckNotices(in);
    CheckLink(in);
    if (size == 0)
        return 0;
    const std::string_view rest = in.substr(1);
    const std::size_t nul = rest.find('\0');
    CheckFetch(data[0], std::string(rest.substr(0, nul)),
               nul == std::string_view::npos ? std::string() : std::string(rest.substr(nul + 1)));
    if (size >= 4)
        CheckCycle(static_cast<std::int8_t>(data[1]), static_cast<std::int8_t>(data[2]),
                   data[3] % 16);
    return 0;
}
