// Reading market feeds and list pages, robots.txt and source files: the
// parts of pulling that need no network.
#include "server/ingest/FeedItems.h"
#include "server/ingest/Robots.h"
#include "server/ingest/SourceConfig.h"
#include "server/ingest/SourceHealth.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pelorind::ingest {
namespace {

// Gathers item subjects in order, so one ASSERT_EQ checks both which entries survived and their
// order.
std::vector<std::string> Subjects(const FeedRead& read) {
    std::vector<std::string> out;
    for (const FeedItem& item : read.items) {
        out.push_back(item.subject);
    }
    return out;
}

// Four RSS items: a complete one with an escaped description, one with an empty title, one with
// &amp; in the title and no guid, and one without a link. The second and fourth count as broken.
constexpr const char* kRss = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>알뜰장터</title>
<item><title>[판매] 아이폰 13 미니 50만원</title><link>https://m.test/1</link>
  <guid>m-1</guid><pubDate>Sun, 13 Dec 2026 09:30:00 +0900</pubDate>
  <description>&lt;b&gt;상태 좋아요&lt;/b&gt;</description><category>휴대폰</category></item>
<item><title></title><link>https://m.test/2</link></item>
<item><title>유모차 3만원 &amp; 카시트</title><link>https://m.test/3</link></item>
<item><title>링크 없는 글</title></item>
</channel></rss>)";

// The first Atom entry lists an edit link before the plain one. The second has only a
// rel="alternate" link and no id.
constexpr const char* kAtom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>캠핑마켓</title>
<entry><title>텐트 팝니다 15만원</title><id>tag:c.test,2026:7</id>
  <link rel="edit" href="https://c.test/edit/7"/><link href="https://c.test/7"/>
  <updated>2026-12-13T00:30:00Z</updated><summary>한 번 사용</summary></entry>
<entry><title>타프 나눔</title><link rel="alternate" href="https://c.test/8"/></entry>
</feed>)";

TEST(XmlFeed, RssAndAtomEntriesBrokenOnesCounted) {
    // The second argument is the most items returned.
    const FeedRead rss = ReadXmlFeed(kRss, 100);
    EXPECT_EQ(rss.error, "");
    ASSERT_EQ(Subjects(rss),
              (std::vector<std::string>{"[판매] 아이폰 13 미니 50만원", "유모차 3만원 & 카시트"}));
    EXPECT_EQ(rss.items[0].id, "m-1");
    EXPECT_EQ(rss.items[0].url, "https://m.test/1");
    EXPECT_EQ(rss.items[0].posted, 1'797'121'800); // 2026-12-13T00:30:00Z
    // Entities are decoded once, so the escaped markup comes back as text and is not stripped.
    EXPECT_EQ(rss.items[0].description, "<b>상태 좋아요</b>");
    EXPECT_EQ(rss.items[0].category, "휴대폰");
    EXPECT_EQ(rss.items[1].id, "https://m.test/3"); // no guid: the link
    // brokenWhy gives the reason of the first broken entry, the empty title, rather than that of
    // the later linkless one.
    EXPECT_EQ(rss.broken, 2);
    EXPECT_EQ(rss.brokenWhy, "an entry without a title");

    const FeedRead atom = ReadXmlFeed(kAtom, 100);
    EXPECT_EQ(atom.error, "");
    ASSERT_EQ(atom.items.size(), 2u);
    EXPECT_EQ(atom.items[0].url, "https://c.test/7"); // not the edit link
    EXPECT_EQ(atom.items[0].id, "tag:c.test,2026:7");
    // This is the same number as the RSS pubDate with its +0900 offset, so both time forms are
    // read to one instant.
    EXPECT_EQ(atom.items[0].posted, 1'797'121'800);
    EXPECT_EQ(atom.items[1].url, "https://c.test/8");

    // With a maximum of one, only the first valid item is returned.
    EXPECT_EQ(ReadXmlFeed(kRss, 1).items.size(), 1u); // max_items
}

TEST(XmlFeed, HostileDocumentsAreRefusedWithAReason) {
    // Nested entities: a is ten characters and each of b through j repeats the one before four
    // times. &j; would therefore expand to 10 × 4^9 = 2,621,440 characters.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"hahahahaha\">";
    for (char c = 'b'; c <= 'j'; ++c) {
        const std::string previous = std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += std::string("<!ENTITY ") + c + " \"" + previous + previous + previous + previous +
                  "\">"; // each level four times the one before
    }
    laughs += "]><rss><channel><item><title>&j;</title><link>https://x.test/</link></item>"
              "</channel></rss>";
    // Each case names a substring that the error must contain. The cut case ends just before the
    // empty-title item, leaving one complete item before the cut.
    struct Case {
        const char* what;
        std::string xml;
        const char* error;
    } cases[] = {
        {"entity expansion", laughs, "entity declarations are refused"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<rss><channel><item><title>&x;</title><link>https://x.test/</link></item></channel>"
         "</rss>",
         "entity declarations are refused"},
        {"not XML", "<html><body>서버 점검 중", "not a well-formed feed"},
        {"cut in the middle",
         std::string(kRss).substr(0, std::string(kRss).find("<item><title></title>")),
         "not a well-formed feed"},
    };
    for (const Case& c : cases) {
        const FeedRead read = ReadXmlFeed(c.xml, 100);
        EXPECT_NE(read.error.find(c.error), std::string::npos) << c.what << ": " << read.error;
        // Besides the error, no returned subject may hold expanded entity text.
        for (const FeedItem& item : read.items) {
            EXPECT_EQ(item.subject.find("haha"), std::string::npos) << c.what;
        }
    }
    // Entries before a cut are kept.
    EXPECT_EQ(ReadXmlFeed(cases[3].xml, 100).items.size(), 1u);
}

TEST(JsonFeed, ItemsPriceExtensionAndBrokenOnes) {
    // Item one has a price in the _market extension and a tag, and item two has a numeric id and
    // content_text. Item three lacks a url and item four is not an object; these two make up
    // broken.
    const char* feed = R"({"version":"https://jsonfeed.org/version/1.1","title":"번개장터",
      "items":[
        {"id":"j1","url":"https://j.test/1","title":"닌텐도 스위치 OLED","_market":{"price":"28만원"},
         "date_published":"2026-12-13T09:30:00+09:00","tags":["게임기"]},
        {"id":2,"url":"https://j.test/2","title":"플스5 디스크 에디션","content_text":"45만원에 팝니다"},
        {"id":"j3","title":"주소 없는 글"},
        "not an object"
      ]})";
    const FeedRead read = ReadJsonFeed(feed, 100);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[0].price, "28만원");
    // The category comes from the tag list.
    EXPECT_EQ(read.items[0].category, "게임기");
    EXPECT_EQ(read.items[0].posted, 1'797'121'800);
    // A numeric id comes back as a string.
    EXPECT_EQ(read.items[1].id, "2");
    EXPECT_EQ(read.items[1].description, "45만원에 팝니다");
    EXPECT_EQ(read.broken, 2);
    // Empty text, an array at the top, items that are not an array, and truncated JSON all produce
    // an error.
    for (const char* bad : {"", "[]", "{\"items\":3}", "{\"items\":[{\"id\":"}) {
        EXPECT_NE(ReadJsonFeed(bad, 100).error, "") << bad;
    }
}

TEST(HtmlList, SelectorsFindEntriesAndResolveLinks) {
    // The notice ul lacks the list class, so its entry is not matched. Of the five rows, the one
    // whose title is a span has no link and counts as broken.
    const char* page = R"(<!doctype html><html><body>
      <div id="notice"><ul class="board"><li><a class="title" href="/n/1">공지: 거래 규칙</a></li></ul></div>
      <ul class="board list">
        <li class="row"><a class="title" href="/item/10">캠핑 의자 <b>2개</b></a><span class="price">3만원</span></li>
        <li class="row"><a class="title" href="item/11?x=1&amp;y=2">코펠 세트</a></li>
        <li class="row"><span class="title">링크 없음</span></li>
        <li class="row"><a class="title" href="https://other.test/12"><script>evil()</script>버너</a></li>
        <li class="row"><p><a class="title" href="/deep/13">깊은 글</a></p></li>
      </ul></body></html>)";
    SourceConfig source;
    source.url = "https://h.test/board/list?page=1";
    source.kind = FeedKind::Html;
    // The item selector is first and takes only li.row elements that are direct children of
    // ul.list.
    source.selectors = {"ul.list > li.row", "a.title", "a.title", ".price"};
    const FeedRead read = ReadHtmlList(page, source);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.items.size(), 4u);
    EXPECT_NE(read.items[0].subject.find("캠핑 의자"), std::string::npos);
    EXPECT_NE(read.items[0].subject.find("2개"), std::string::npos);
    EXPECT_EQ(read.items[0].url, "https://h.test/item/10");
    EXPECT_NE(read.items[0].price.find("3만원"), std::string::npos);
    // A relative href resolves against the page's directory, /board/, and &amp; is decoded.
    EXPECT_EQ(read.items[1].url, "https://h.test/board/item/11?x=1&y=2");
    EXPECT_EQ(read.items[2].url, "https://other.test/12");
    EXPECT_EQ(read.items[2].subject.find("evil"), std::string::npos); // scripts are no text
    // The link inside a p is still found, so the per-item selectors match descendants and not only
    // children.
    EXPECT_EQ(read.items[3].url, "https://h.test/deep/13");
    EXPECT_EQ(read.broken, 1);

    // A dangling combinator, a pseudo-class, an unclosed attribute and a sibling combinator are
    // each refused with an error.
    for (const char* bad : {"ul >", "li:nth-child(2)", "a[href", "ul ~ li"}) {
        source.selectors.item = bad;
        EXPECT_NE(ReadHtmlList(page, source).error, "") << bad;
    }
}

TEST(Robots, GroupsAndLongestMatch) {
    // The Googlebot group does not apply to pelorind, which falls to the * group. The
    // commented-out Disallow of /rss is ignored.
    const char* robots = "User-agent: Googlebot\nDisallow: /\n\n"
                         "User-agent: *\nDisallow: /private\nAllow: /private/feed\n"
                         "Disallow: /*.php$\n# Disallow: /rss\n";
    const RobotsRules anyone = RobotsRules::Parse(robots, "pelorind");
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/rss", true},        {"/private", false},
        {"/private/x", false}, {"/private/feed", true},
        {"/list.php", false},  {"/list.php?page=2", true},
        {"/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anyone.Allows(c.path), c.allowed) << c.path;
    }
    // A group naming pelorind outranks *, so only /x is refused.
    const RobotsRules mine = RobotsRules::Parse(
        "User-agent: *\nDisallow: /\n\nUser-agent: pelorind\nDisallow: /x\n", "pelorind");
    EXPECT_TRUE(mine.Allows("/rss"));
    EXPECT_FALSE(mine.Allows("/x/1"));
    // An empty Disallow refuses nothing.
    EXPECT_TRUE(RobotsRules::Parse("User-agent: *\nDisallow:\n", "pelorind").Allows("/a"));
    EXPECT_FALSE(RobotsRules::DenyAll().Allows("/"));
}

TEST(SourceFolder, WrongFilesAreNamedAndTheOthersRead) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("pelorind-sources-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct File {
        const char* name;
        const char* text;
        const char* error; // empty: read
    } files[] = {
        {"a-rss.toml", "market = \"알뜰장터\"\nurl = \"https://m.test/rss\"\nkind = \"rss\"\n", ""},
        {"b-html.toml",
         "market = \"동네장터\"\nurl = \"https://h.test/list\"\nkind = \"html\"\ninterval = 30\n"
         "min_interval = 10\n[selectors]\nitem = \"li\"\nsubject = \"a\"\nlink = \"a\"\n",
         ""},
        {"c-kind.toml", "market = \"x\"\nurl = \"https://m.test/\"\nkind = \"csv\"\n", "kind"},
        {"d-url.toml", "market = \"x\"\nurl = \"ftp://m.test/\"\nkind = \"rss\"\n", "url"},
        {"e-syntax.toml", "market = \"x\nurl = 3\n", "line 1"},
        {"f-market.toml", "url = \"https://m.test/\"\nkind = \"rss\"\n", "market is missing"},
        {"g-selectors.toml", "market = \"x\"\nurl = \"https://m.test/\"\nkind = \"html\"\n",
         "selectors"},
        {"h-interval.toml",
         "market = \"x\"\nurl = \"https://m.test/\"\nkind = \"atom\"\ninterval = -5\n", "interval"},
    };
    for (const File& f : files) {
        std::ofstream(dir / f.name) << f.text;
    }
    // A non-TOML file is skipped and produces neither a source nor an error.
    std::ofstream(dir / "notes.txt") << "not a source";
    const SourceFolder folder = ReadSourceFolder(dir);
    ASSERT_EQ(folder.sources.size(), 2u);
    // Sources are named after the file stem and come in file-name order.
    EXPECT_EQ(folder.sources[0].name, "a-rss");
    EXPECT_EQ(folder.sources[0].market, "알뜰장터");
    EXPECT_EQ(folder.sources[1].kind, FeedKind::Html);
    EXPECT_EQ(folder.sources[1].interval, 30);
    EXPECT_EQ(folder.sources[1].selectors.item, "li");
    // Errors are expected in file order. Each starts with its file name and contains the listed
    // word, and e walks the two lists together.
    std::size_t e = 0;
    for (const File& f : files) {
        if (*f.error == '\0') {
            continue;
        }
        ASSERT_LT(e, folder.errors.size());
        EXPECT_EQ(folder.errors[e].rfind(std::string(f.name) + ": ", 0), 0u) << folder.errors[e];
        EXPECT_NE(folder.errors[e].find(f.error), std::string::npos) << folder.errors[e];
        ++e;
    }
    // No extra errors exist, so notes.txt produced none.
    EXPECT_EQ(e, folder.errors.size());
    std::filesystem::remove_all(dir);
}

TEST(SourceHealth, StatesAndStaleAfterAnHourOfFailing) {
    const std::int64_t now = 1'797'121'800;
    SourceHealth h;
    h.name = "rss";
    h.kind = "rss";
    h.market = "알뜰장터";
    struct Case {
        int failures;
        std::int64_t failingFor;
        std::int64_t lastSuccess;
        const char* state;
    } cases[] = {
        {0, 0, 0, "rss waiting"},
        {0, 0, now - 5, "rss ok"},
        {1, 0, now - 5, "rss failing"},
        {7, kStaleAfterSeconds - 1, now - 5, "rss failing"},
        {8, kStaleAfterSeconds, now - 5, "rss stale"},
    };
    for (const Case& c : cases) {
        h.failures = c.failures;
        // firstFailureAt is set only while failing, failingFor seconds before now.
        h.firstFailureAt = c.failures > 0 ? now - c.failingFor : 0;
        h.lastSuccess = c.lastSuccess;
        const std::string line = FormatSourceHealth(h, now);
        // The state begins the formatted line and is followed by a space.
        EXPECT_EQ(line.rfind(std::string(c.state) + " ", 0), 0u) << line;
    }
    h.lastError = "HTTP status \"500\"\n";
    h.lastErrorAt = now;
    // The error is quoted, its inner quotes are escaped and its trailing newline becomes a space.
    EXPECT_NE(FormatSourceHealth(h, now).find("\"HTTP status \\\"500\\\" \""), std::string::npos)
        << FormatSourceHealth(h, now);
    SourceHealth wrong;
    wrong.name = "bad.toml";
    wrong.lastError = "kind must be rss, atom, jsonfeed or html";
    // A source with only a name and an error, and no kind, formats as wrong.
    EXPECT_EQ(FormatSourceHealth(wrong, now).rfind("bad.toml wrong last-error=", 0), 0u);

    // Items per day count within a day's window.
    h.dayStart = 0;
    // Three items at now and two a minute later fall in one day, giving five. One item at now +
    // 86400 starts a new day, giving one, while the total reaches six.
    h.CountItems(3, now);
    h.CountItems(2, now + 60);
    EXPECT_EQ(h.itemsDay, 5);
    h.CountItems(1, now + 86400);
    EXPECT_EQ(h.itemsDay, 1);
    EXPECT_EQ(h.itemsTotal, 6);
}

} // namespace
} // namespace pelorind::ingest
