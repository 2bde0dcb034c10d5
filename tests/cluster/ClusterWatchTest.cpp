// One item, one alert, on the real pelorind: three markets push the same
// item and repost it; members follow with `pelorin-cli watch follow`. A watch
// with a price-drop threshold hears of the item once more per downward
// crossing of its line, whether a repost or the market changing the
// listing's price in place crosses it; a watch added without alert
// settings, as a client that knows nothing of them adds it, hears of it
// once.
#include "cli/Commands.h"
#include "cli/MemberCommands.h"
#include "cli/MemorySettings.h"
#include "support/CliFollower.h"
#include "support/MarketPush.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace pelorin::test {
namespace {

using Json = nlohmann::json;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "server_cluster_watch";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::string CliPath() {
    return std::string(std::getenv("PELORIN_BUILD_DIR")) + "/src/cli/pelorin-cli";
}

struct Post {
    int market; // index into the three markets
    const char* id;
    const char* subject;
    long long price;
};

class ClusterWatch : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        setenv("PELORIND_ARGON2", "min", 1);
        PelorindProcess::Options options;
        options.listings = 300;
        server_ = std::make_unique<PelorindProcess>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
        for (const char* name : {"군집캠핑장터", "군집중고나라", "군집알뜰마켓"}) {
            markets_.push_back(std::make_unique<MarketPush>(*server_, name));
        }
    }

    std::string Address() const { return server_->host + ":" + std::to_string(server_->tcpPort); }
    std::vector<std::string> Member(std::vector<std::string> args) const {
        args.insert(args.end(), {"--email", email_, "--server", Address()});
        return args;
    }
    std::string MemberCommand(const std::vector<std::string>& args) const {
        setenv("PELORIN_PASSWORD", "pw1234", 1);
        cli::ScopedMemorySettings settings;
        std::ostringstream out, err;
        const int status = args[0] == "watch"
                               ? cli::RunWatchCommand(Member(args), nullptr, out, err)
                               : cli::RunMemberCommand(Member(args), nullptr, out, err);
        EXPECT_EQ(status, 0) << err.str();
        return out.str();
    }
    int AddWatch(std::vector<std::string> args) const {
        args.insert(args.begin(), {"watch", "add"});
        args.push_back("--json");
        const Json added = Json::parse(MemberCommand(args), nullptr, false);
        return added.is_object() ? added.value("watchId", 0) : 0;
    }
    void Push(const Post& post, const char* outcome = "stored") const {
        const std::string line =
            JsonLine({{"id", post.id},
                      {"subject", post.subject},
                      {"url", std::string("https://market.test/item/") + post.id},
                      {"seller", "camp_kim"},
                      {"price", std::to_string(post.price), true},
                      {"posted", "2026-12-13T09:30:00+09:00"}}) +
            "\n";
        const PushReply reply = markets_[static_cast<std::size_t>(post.market)]->Push(line);
        ASSERT_EQ(reply.status, 200) << reply.body;
        ASSERT_NE(reply.body.find("\"" + std::string(outcome) + "\""), std::string::npos)
            << reply.body;
    }
    // `pelorin-cli search KEYWORD --json`, newest row first.
    std::vector<Json> Search(const std::string& keyword) const {
        QProcess cli;
        cli.start(QString::fromStdString(CliPath()),
                  QStringList{"search", QString::fromStdString(keyword), "--json", "--server",
                              QString::fromStdString(Address())});
        cli.waitForFinished(30000);
        std::vector<Json> rows;
        std::istringstream in(cli.readAllStandardOutput().toStdString());
        for (std::string line; std::getline(in, line);) {
            rows.push_back(Json::parse(line, nullptr, false));
        }
        return rows;
    }
    // The alerts of each watch among the lines followed so far.
    static std::map<int, int> AlertsPerWatch(const std::vector<Json>& lines) {
        std::map<int, int> count;
        for (const Json& line : lines) {
            ++count[line.value("watchId", 0)];
        }
        return count;
    }

    std::unique_ptr<PelorindProcess> server_;
    std::vector<std::unique_ptr<MarketPush>> markets_;
    std::string email_ = "cluster-" + std::to_string(std::rand()) + "@pelorin.test";
};

TEST_F(ClusterWatch, OneAlertPerItemAndOnePerPriceCrossing) {
    MemberCommand({"account", "join", "--name", "cluster"});
    const int dropWatch = AddWatch({"반딧불캠핑의자", "--price-drop", "5"});
    const int plainWatch = AddWatch({"반딧불캠핑의자 의자"});
    ASSERT_GT(dropWatch, 0);
    ASSERT_GT(plainWatch, 0);
    CliFollower follow(CliPath(), QStringList{"watch", "follow", "--json", "--period", "1",
                                              "--email", QString::fromStdString(email_), "--server",
                                              QString::fromStdString(Address())});
    follow.ReadFor(std::chrono::milliseconds(2500)); // logged in, first scans done

    // The item on three markets, then reposted twice (once reworded).
    const Post item[] = {
        {0, "c-1", "반딧불캠핑의자 팝니다", 100'000},
        {1, "c-2", "반딧불캠핑의자 팝니다", 100'000},
        {2, "c-3", "[판매] 반딧불캠핑의자", 100'000},
        {0, "c-4", "[끌올] 반딧불캠핑의자", 100'000},
        {1, "c-5", "반딧불캠핑의자 재업 급처", 100'000},
    };
    for (const Post& post : item) {
        Push(post);
    }
    follow.ReadFor(std::chrono::seconds(15), 2);
    follow.ReadFor(std::chrono::seconds(3));
    EXPECT_EQ(AlertsPerWatch(follow.ReadFor(std::chrono::seconds(0))),
              (std::map<int, int>{{dropWatch, 1}, {plainWatch, 1}}))
        << "one item on three markets, reposted twice: one alert per watch";
    for (const Json& line : follow.ReadFor(std::chrono::seconds(0))) {
        EXPECT_EQ(line["Cluster"], line["LinkID"]) << "the first listing starts the cluster";
        EXPECT_EQ(line["Seller"]["Handle"], "camp_kim") << line.dump();
    }

    // 10 % cheaper under a 5 % threshold: one more for the watch that asks.
    Push({0, "c-6", "[가격내림] 반딧불캠핑의자", 90'000});
    follow.ReadFor(std::chrono::seconds(15), 3);
    follow.ReadFor(std::chrono::seconds(3));
    EXPECT_EQ(AlertsPerWatch(follow.ReadFor(std::chrono::seconds(0))),
              (std::map<int, int>{{dropWatch, 2}, {plainWatch, 1}}));

    // Every row of the item names its cluster, markets, reposts, the price
    // before and the seller (FC00).
    const auto rows = Search("반딧불캠핑의자");
    ASSERT_EQ(rows.size(), 6U);
    for (const Json& row : rows) {
        EXPECT_EQ(row["Cluster"], rows.back()["LinkID"]) << row.dump();
        EXPECT_EQ(row["Markets"], 3) << row.dump();
        EXPECT_EQ(row["Reposts"], 3) << row.dump();
        EXPECT_EQ(row["PreviousPrice"], 100000) << row.dump();
        EXPECT_EQ(row["Seller"]["Handle"], "camp_kim") << row.dump();
        EXPECT_EQ(row["Seller"]["Markets"], 3) << row.dump();
    }

    // Around the line (95,000): trembling below it raises nothing, each
    // climb back over it and fall below it again raises one.
    const Post oscillating[] = {
        {2, "c-7", "반딧불캠핑의자 팝니다", 95'500},  {2, "c-8", "반딧불캠핑의자 팝니다", 94'500},
        {2, "c-9", "반딧불캠핑의자 팝니다", 99'000},  {2, "c-10", "반딧불캠핑의자 팝니다", 94'000},
        {2, "c-11", "반딧불캠핑의자 팝니다", 99'000}, {2, "c-12", "반딧불캠핑의자 팝니다", 94'000},
    };
    for (const Post& post : oscillating) {
        Push(post);
    }
    follow.ReadFor(std::chrono::seconds(15), 5);
    follow.ReadFor(std::chrono::seconds(3));
    EXPECT_EQ(AlertsPerWatch(follow.ReadFor(std::chrono::seconds(0))),
              (std::map<int, int>{{dropWatch, 4}, {plainWatch, 1}}));
}

TEST_F(ClusterWatch, PriceChangedInPlaceCrossesTheLineOncePerCrossing) {
    MemberCommand({"account", "join", "--name", "in-place"});
    const int dropWatch = AddWatch({"반딧불랜턴", "--price-drop", "5"});
    const int plainWatch = AddWatch({"반딧불랜턴 랜턴"});
    const int everyWatch = AddWatch({"반딧불랜턴 팝니다", "--every-listing", "--price-drop", "5"});
    ASSERT_GT(dropWatch, 0);
    ASSERT_GT(plainWatch, 0);
    ASSERT_GT(everyWatch, 0);
    CliFollower follow(CliPath(), QStringList{"watch", "follow", "--json", "--period", "1",
                                              "--email", QString::fromStdString(email_), "--server",
                                              QString::fromStdString(Address())});
    follow.ReadFor(std::chrono::milliseconds(2500));
    Push({0, "l-1", "반딧불랜턴 팝니다", 100'000});
    follow.ReadFor(std::chrono::seconds(15), 3);

    // The market lowers the price of the same listing, then lets it tremble
    // around the line (95,000) and cross it twice more; the member hears of
    // each crossing before the next change. Each row carries the price it
    // was changed to.
    const struct {
        long long price;
        bool alerts; // for the price-drop watch
    } changes[] = {
        {90'000, true}, {94'500, false}, {99'000, false},
        {94'000, true}, {99'000, false}, {94'000, true},
    };
    std::size_t drops = 0;
    for (const auto& change : changes) {
        Push({0, "l-1", "반딧불랜턴 팝니다", change.price}, "updated");
        drops += change.alerts ? 1 : 0;
        if (change.alerts) {
            follow.ReadFor(std::chrono::seconds(15), 3 + drops);
        }
    }
    const auto lines = follow.ReadFor(std::chrono::seconds(3));
    EXPECT_EQ(AlertsPerWatch(lines),
              (std::map<int, int>{
                  {dropWatch, 1 + static_cast<int>(drops)}, {plainWatch, 1}, {everyWatch, 1}}))
        << "one first alert each; the price-drop watch once per downward crossing";
    std::vector<long long> dropPrices;
    for (const Json& line : lines) {
        if (line.value("watchId", 0) == dropWatch) {
            dropPrices.push_back(line.value("Price", 0LL));
        }
    }
    EXPECT_EQ(dropPrices, (std::vector<long long>{100'000, 90'000, 94'000, 94'000}));
}

TEST_F(ClusterWatch, AServerKilledAfterAnAlertDoesNotAlertAgainOnTheItem) {
    MemberCommand({"account", "join", "--name", "killed"});
    const int watch = AddWatch({"반딧불버너"});
    ASSERT_GT(watch, 0);
    auto follow = [&] {
        return std::make_unique<CliFollower>(
            CliPath(), QStringList{"watch", "follow", "--json", "--period", "1", "--email",
                                   QString::fromStdString(email_), "--server",
                                   QString::fromStdString(Address())});
    };
    auto before = follow();
    before->ReadFor(std::chrono::milliseconds(2500));
    Push({0, "k-1", "반딧불버너 팝니다", 30'000});
    ASSERT_EQ(before->ReadFor(std::chrono::seconds(15), 1).size(), 1U);
    before.reset();

    // Killed at once: whatever the watch remembers of the item is on disk
    // by the time its alert could be read.
    std::string error;
    ASSERT_TRUE(server_->Restart(error)) << error;
    auto after = follow();
    after->ReadFor(std::chrono::milliseconds(2500));
    const Post posts[] = {
        {1, "k-2", "반딧불버너 팝니다", 30'000}, // the item cross-posted
        {0, "k-3", "[끌올] 반딧불버너", 30'000}, // and bumped
        {2, "k-4", "반딧불버너 받침대", 5'000},  // another item: the one alert
    };
    for (const Post& post : posts) {
        Push(post);
    }
    after->ReadFor(std::chrono::seconds(15), 1);
    const auto lines = after->ReadFor(std::chrono::seconds(3));
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].value("Price", 0LL), 5'000) << lines[0].dump();
}

TEST_F(ClusterWatch, EveryListingWatchHearsOfEachListing) {
    MemberCommand({"account", "join", "--name", "every"});
    const int everyWatch = AddWatch({"반딧불해먹", "--every-listing"});
    ASSERT_GT(everyWatch, 0);
    CliFollower follow(CliPath(), QStringList{"watch", "follow", "--json", "--period", "1",
                                              "--email", QString::fromStdString(email_), "--server",
                                              QString::fromStdString(Address())});
    follow.ReadFor(std::chrono::milliseconds(2500));
    for (const Post& post :
         {Post{0, "h-1", "반딧불해먹 팝니다", 50'000}, Post{1, "h-2", "반딧불해먹 팝니다", 50'000},
          Post{0, "h-3", "[끌올] 반딧불해먹", 50'000}}) {
        Push(post);
    }
    follow.ReadFor(std::chrono::seconds(15), 3);
    EXPECT_EQ(AlertsPerWatch(follow.ReadFor(std::chrono::seconds(3))),
              (std::map<int, int>{{everyWatch, 3}}));
}

} // namespace
} // namespace pelorin::test
