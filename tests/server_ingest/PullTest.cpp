// pelorind --sources against the fixture market on loopback: listings
// posted on the market's feeds reach searches and `watch follow` once,
// change and leave with it; every fault of a source shows in its health
// record while the others go on.
#include "cli/Commands.h"
#include "cli/MemberCommands.h"
#include "cli/MemorySettings.h"
#include "support/FixtureMarket.h"
#include "support/MarketPush.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace pelorin::test {
namespace {

using Json = nlohmann::json;
using Feed = FixtureMarket::Feed;
using namespace std::chrono_literals;

// Requires PELORIN_BUILD_DIR in the environment; the client binary is taken from that build tree.
std::string CliPath() {
    return std::string(std::getenv("PELORIN_BUILD_DIR")) + "/src/cli/pelorin-cli";
}

QStringList QtArgs(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args) {
        list << QString::fromStdString(a);
    }
    return list;
}

// The server, fixture market and sources directory are static and made once for the whole suite,
// so every test polls the same feeds, and postings set by one test stay visible to the next unless
// replaced.
class PullTest : public ::testing::Test {
protected:
    // QProcess needs a QCoreApplication; it and its argc/argv are static so they outlive every
    // test, as Qt requires argc and argv to stay valid for the application's life.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "server_ingest_pull";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        // Set before the server starts so the child process inherits it.
        setenv("PELORIND_ARGON2", "min", 1);
        market_ = std::make_unique<FixtureMarket>();
        // The process id keeps concurrent runs of the suite in separate source directories.
        sources_ = std::filesystem::temp_directory_path() /
                   ("pelorind-pull-" + std::to_string(::getpid()));
        std::filesystem::create_directories(sources_);
        // The source files are written before Start so they already exist when the server is
        // pointed at the directory.
        WriteSources();
        PelorindProcess::Options options;
        options.listings = 300;
        options.extraArgs = {"--sources", sources_.string()};
        server_ = std::make_unique<PelorindProcess>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
    }
    // The server goes first so it stops pulling before the fixture market it pulls from is
    // destroyed; the directory is removed last.
    static void TearDownTestSuite() {
        server_.reset();
        market_.reset();
        std::filesystem::remove_all(sources_);
    }

    // Writes one TOML file per source with polling bounds of 1 and 2, a timeout of 2 and a
    // 65536-byte cap, which the cut-at-65536 health lines check. The more text is appended
    // verbatim, as the HTML selector table is.
    static void Source(const std::string& name, const std::string& market, const std::string& path,
                       const std::string& kind, const std::string& more = "") {
        std::ofstream(sources_ / (name + ".toml"))
            << "market = \"" << market << "\"\nurl = \"" << market_->Url(path) << "\"\nkind = \""
            << kind << "\"\ninterval = 1\nmin_interval = 1\nmax_interval = 2\npoliteness = 0\n"
            << "timeout = 2\nmax_bytes = 65536\n"
            << more;
    }
    // Apart from the four feed kinds, each source points at a fixture path that fails in one way,
    // and the health test expects each fault by source name. wrong.toml has no url and an unknown
    // kind, and its health line starts with its file name.
    static void WriteSources() {
        Source("rss", "알뜰피드장터", "/rss.xml", "rss");
        Source("atom", "아톰캠핑마켓", "/atom.xml", "atom");
        Source("json", "제이슨중고", "/feed.json", "jsonfeed");
        Source("html", "게시판장터", "/list.html", "html",
               "[selectors]\nitem = \"ul.board > li.row\"\nsubject = \"a.title\"\n"
               "link = \"a.title\"\n");
        Source("dead", "죽은장터", "/dead.xml", "rss");
        Source("busy", "바쁜장터", "/busy.xml", "rss");
        Source("private", "비공개장터", "/private/rss.xml", "rss");
        Source("slow", "느린장터", "/slow.xml", "rss");
        Source("endless", "끝없는장터", "/endless.xml", "rss");
        Source("bomb", "폭탄장터", "/gzip-bomb.xml", "rss");
        Source("loop", "고리장터", "/loop.xml", "rss");
        Source("elsewhere", "딴곳장터", "/elsewhere.xml", "rss");
        std::ofstream(sources_ / "wrong.toml") << "market = \"틀린장터\"\nkind = \"csv\"\n";
    }

    static std::string ServerAddress() {
        return server_->host + ":" + std::to_string(server_->tcpPort);
    }
    // Runs the client's JSON search and parses each non-empty output line; with exceptions off, a
    // malformed line becomes a discarded value instead of throwing.
    static std::vector<Json> Search(const std::string& keyword) {
        QProcess cli;
        cli.start(QString::fromStdString(CliPath()),
                  QtArgs({"search", keyword, "--json", "--server", ServerAddress()}));
        cli.waitForFinished(30000);
        std::vector<Json> rows;
        std::istringstream in(cli.readAllStandardOutput().toStdString());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                rows.push_back(Json::parse(line, nullptr, false));
            }
        }
        return rows;
    }
    // Searches until the rows satisfy done, for at most 30 s.
    template <typename Done> static std::vector<Json> SearchUntil(const std::string& k, Done done) {
        // Polls every 300 ms. When the deadline passes, the last rows are returned as they are, so
        // the caller's assertions show what was seen.
        std::vector<Json> rows;
        for (auto until = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(300ms)) {
            rows = Search(k);
            if (done(rows)) {
                break;
            }
        }
        return rows;
    }
    // `pelorind sources`, one line per source, by name.
    static std::map<std::string, std::string> Health() {
        std::vector<std::string> args = {"sources"};
        // The running server's storage arguments are appended so the command reports on that
        // server's sources.
        args.insert(args.end(), server_->storageArgs.begin(), server_->storageArgs.end());
        const ProgramRun run = RunPelorind(args);
        EXPECT_EQ(run.status, 0);
        std::map<std::string, std::string> lines;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) {
            // The key is the text before the first space, the source name; a line without a space
            // is keyed by the whole line.
            lines[line.substr(0, line.find(' '))] = line;
        }
        return lines;
    }

    static std::unique_ptr<FixtureMarket> market_;
    static std::unique_ptr<PelorindProcess> server_;
    static std::filesystem::path sources_;
};
std::unique_ptr<FixtureMarket> PullTest::market_;
std::unique_ptr<PelorindProcess> PullTest::server_;
std::filesystem::path PullTest::sources_;

TEST_F(PullTest, PostedListingIsFoundFollowedOnceUpdatedAndSold) {
    const std::string email = "pull-" + std::to_string(std::rand()) + "@pelorin.test";
    const std::vector<std::string> who = {"--email", email, "--server", ServerAddress()};
    // Each call sets the password in the environment and runs the command in process under
    // ScopedMemorySettings; watch picks RunWatchCommand over RunMemberCommand.
    auto run = [&](std::vector<std::string> args, bool watch) {
        args.insert(args.end(), who.begin(), who.end());
        setenv("PELORIN_PASSWORD", "pw1234", 1);
        cli::ScopedMemorySettings settings;
        std::ostringstream out, err;
        const int status = watch ? cli::RunWatchCommand(args, nullptr, out, err)
                                 : cli::RunMemberCommand(args, nullptr, out, err);
        EXPECT_EQ(status, 0) << err.str();
    };
    run({"account", "join", "--name", "puller"}, false);
    run({"watch", "add", "별빛랜턴"}, true);

    // The follower starts before anything is posted and gets the password through its environment,
    // so it is already running when the listing first appears.
    QProcess follow;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELORIN_PASSWORD", "pw1234");
    follow.setProcessEnvironment(env);
    std::vector<std::string> followArgs = {"watch", "follow", "--json", "--period", "1"};
    followArgs.insert(followArgs.end(), who.begin(), who.end());
    follow.start(QString::fromStdString(CliPath()), QtArgs(followArgs));
    ASSERT_TRUE(follow.waitForStarted(5000));

    // SetPostings replaces the whole RSS feed; 2만원 reads as 2 × 10,000 = 20,000.
    market_->SetPostings(Feed::Rss, {{"r1", "[판매] 별빛랜턴 캠핑용 2만원"}});
    auto rows = SearchUntil("별빛랜턴", [](const auto& r) { return !r.empty(); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["MarketName"], "알뜰피드장터");
    EXPECT_EQ(rows[0]["Price"], 20000);
    EXPECT_EQ(rows[0]["ItemURL"], market_->Url("/item/r1"));
    // Kept to show that later changes reach this same listing rather than a new one.
    const auto listingId = rows[0]["LinkID"];

    // Same id r1 with 1만5천원, 10,000 + 5,000 = 15,000; the wait ends only once the new price shows.
    market_->SetPostings(Feed::Rss, {{"r1", "[판매] 별빛랜턴 캠핑용 1만5천원"}});
    rows =
        SearchUntil("별빛랜턴", [](const auto& r) { return !r.empty() && r[0]["Price"] == 15000; });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Price"], 15000);
    EXPECT_EQ(rows[0]["LinkID"], listingId);

    // A sold marker in the subject takes the listing out of search.
    market_->SetPostings(Feed::Rss, {{"r1", "[판매완료] 별빛랜턴 캠핑용 1만5천원"}});
    EXPECT_TRUE(SearchUntil("별빛랜턴", [](const auto& r) { return r.empty(); }).empty());

    // The extra wait gives the follower scans in which a repeated alert would show; SIGINT then
    // ends it so its output can be read in full.
    std::this_thread::sleep_for(2500ms); // two more scans
    follow.waitForReadyRead(200);
    ::kill(static_cast<pid_t>(follow.processId()), SIGINT);
    ASSERT_TRUE(follow.waitForFinished(10000));
    std::vector<Json> lines;
    std::istringstream in(follow.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(Json::parse(line, nullptr, false));
        }
    }
    // One line despite the price change and the sale: the watch alerts once per listing.
    ASSERT_EQ(lines.size(), 1u) << "the posted listing, once";
    EXPECT_EQ(lines[0]["LinkID"], listingId);
    // A nonzero count shows the poller sent conditional requests that the market answered as
    // unchanged.
    EXPECT_GT(market_->NotModified("/rss.xml"), 0) << "conditional GETs";
}

TEST_F(PullTest, EveryFeedKindArrives) {
    struct Case {
        Feed feed;
        const char* keyword;
        const char* market;
    } cases[] = {
        {Feed::Atom, "은하수텐트", "아톰캠핑마켓"},
        {Feed::Json, "구름침낭", "제이슨중고"},
        {Feed::Html, "노을버너", "게시판장터"},
    };
    // All three feeds are set before any search so their polls run side by side; 3만원 reads as
    // 30,000.
    for (const Case& c : cases) {
        market_->SetPostings(c.feed, {{std::string("k-") + c.keyword,
                                       std::string("[판매] ") + c.keyword + " 3만원"}});
    }
    for (const Case& c : cases) {
        const auto rows = SearchUntil(c.keyword, [](const auto& r) { return !r.empty(); });
        ASSERT_EQ(rows.size(), 1u) << c.keyword;
        EXPECT_EQ(rows[0]["MarketName"], c.market);
        EXPECT_EQ(rows[0]["Price"], 30000);
    }
}

TEST_F(PullTest, EveryFaultShowsInTheHealthRecordAndTheOthersGoOn) {
    // Waiting for a fresh rss listing first means scans have run before health is read.
    market_->SetPostings(Feed::Rss, {{"h1", "[판매] 새벽랜턴 1만원"}});
    ASSERT_EQ(SearchUntil("새벽랜턴", [](const auto& r) { return !r.empty(); }).size(), 1u);
    struct Case {
        const char* source;
        const char* state;
        const char* error;
    } cases[] = {
        {"rss", "ok", "broken entries"},
        {"atom", "ok", "broken entries"},
        {"json", "ok", "broken entries"},
        {"html", "ok", "broken entries"},
        {"dead", "failing", "HTTP status 500"},
        {"busy", "failing", "HTTP status 503"},
        {"private", "failing", "robots.txt forbids /private/rss.xml"},
        {"slow", "failing", "no complete answer"},
        {"endless", "ok", "cut at 65536 bytes"},
        {"bomb", "failing", "cut at 65536 bytes"},
        {"loop", "failing", "more than 5 redirects"},
        {"elsewhere", "failing", "another host (localhost:"},
        {"wrong.toml", "wrong", "url is missing"},
    };
    // Health is re-read every 500 ms for up to 20 s until each source's line contains its expected
    // text; a source with no line yet counts as not done.
    std::map<std::string, std::string> health;
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(500ms)) {
        health = Health();
        bool all = true;
        for (const Case& c : cases) {
            all = all && health.count(c.source) != 0 &&
                  health[c.source].find(c.error) != std::string::npos;
        }
        if (all) {
            break;
        }
    }
    for (const Case& c : cases) {
        const std::string& line = health[c.source];
        // rfind from position 0 is a prefix test: the line must start with the name, one space and
        // the state.
        EXPECT_EQ(line.rfind(std::string(c.source) + " " + c.state, 0), 0u) << line;
        EXPECT_NE(line.find(c.error), std::string::npos) << line;
    }
    // The private feed is never fetched at all once robots.txt forbids it.
    EXPECT_EQ(market_->Requests("/private/rss.xml"), 0);
    EXPECT_LE(market_->Requests("/busy.xml"), 1) << "Retry-After: 120 is honoured";
    // The admin status shows the same records.
    const auto status = server_->HttpGet("/admin/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("source dead failing"), std::string::npos) << *status;
}

} // namespace
} // namespace pelorin::test
