// Several pelorind programs over one PostgreSQL database: a member logs in
// on one node and scans on another, listings fed through one node reach
// the member's scan exactly once whichever node it asks, a node killed with
// SIGKILL loses no pending hit, and a node finds its database again after
// an outage.

#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "support/PelorindFixture.h"
#include "support/PostgresCluster.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

using pelorin::K;
using pelorin::net::FIELD_SEP;
using pelorin::net::RECORD_SEP;
using pelorin::net::SplitFields;
using pelorin::test::PelorindProcess;
using pelorin::test::PostgresCluster;
using Hits = std::set<std::pair<std::string, std::string>>; // (WatchID, LinkID)

const char* const kKeywords[] = {"팝니다", "판매", "미개봉", "서울"};

class MultiNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PELORIND_ARGON2", "min", 1); // the children inherit it
        uri_ = PostgresCluster::Shared().NewDatabase();
    }
    void TearDown() override { pelorin::net::SetServerPortMapForTesting({}); }

    std::unique_ptr<PelorindProcess> Node() {
        PelorindProcess::Options options;
        options.listings = 300;
        options.extraArgs = {"--database", uri_};
        return std::make_unique<PelorindProcess>(options);
    }

    struct Answer {
        bool ok = false;
        int errorCode = 0;
        std::string body;
        std::string errorText;
    };
    Answer AskOn(const PelorindProcess& node, std::string_view code,
                 const std::vector<std::string>& fields) {
        pelorin::net::SetServerPortMapForTesting([port = node.tcpPort](int) { return port; });
        pelorin::net::TplSocket socket("1.0.0.1506");
        Answer answer;
        std::string replyCode;
        answer.ok = socket.Connect(node.host, 3000, 10000) &&
                    socket.SendRequest(pelorin::net::BuildRequest("", code, fields)) &&
                    socket.ReceiveReply(answer.body, replyCode);
        answer.errorCode = socket.ErrorCode;
        answer.errorText = socket.ErrorText;
        return answer;
    }
    std::string Ask(const PelorindProcess& node, std::string_view code,
                    const std::vector<std::string>& fields) {
        const auto answer = AskOn(node, code, fields);
        EXPECT_TRUE(answer.ok) << code << " " << answer.errorCode;
        return answer.body;
    }

    // One watch per keyword; WatchID by keyword (code page 949).
    std::map<std::string, std::string> AddWatches(const PelorindProcess& node) {
        std::map<std::string, std::string> ids;
        for (const char* keyword : kKeywords) {
            const std::string record[] = {"1", kEmail, "0", "",         "",  "",  "0", "0",
                                          "",  "",     "0", K(keyword), "3", "3", "3", "3",
                                          "3", "0",    "7", "1",        "0", "0"};
            ids[K(keyword)] = Ask(node, "FL02", {std::begin(record), std::end(record)});
        }
        return ids;
    }

    static Hits Expected(const std::vector<PelorindProcess::FedListing>& fed,
                         const std::map<std::string, std::string>& watches) {
        Hits expected;
        for (const auto& listing : fed) {
            for (const auto& [keyword, watchId] : watches) {
                if (listing.subject.find(keyword) != std::string::npos) {
                    expected.insert({watchId, std::to_string(listing.id)});
                }
            }
        }
        return expected;
    }

    // FD00 on one node until the expected hits came (the other nodes hear of
    // an arrival a moment later), failing on any hit delivered twice.
    Hits ScanUntil(const PelorindProcess& node, const Hits& expected) {
        Hits seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen != expected && std::chrono::steady_clock::now() < deadline) {
            for (const auto& record : SplitFields(Ask(node, "FD00", {kEmail}), RECORD_SEP)) {
                const auto fields = SplitFields(record, FIELD_SEP);
                EXPECT_EQ(fields.size(), 15u);
                EXPECT_TRUE(seen.insert({fields[0], fields[1]}).second)
                    << "listing " << fields[1] << " delivered twice";
            }
            if (seen != expected) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return seen;
    }

    // Both nodes started, one after the other, and the member joined on a.
    void StartWithMember(PelorindProcess& a, PelorindProcess& b) {
        std::string error;
        ASSERT_TRUE(a.Start(error)) << error;
        ASSERT_TRUE(b.Start(error)) << error;
        ASSERT_EQ(Ask(a, "LG02", {kEmail, "pw1234", "nodes", "ANY"}).size(), 32u);
    }

    static constexpr const char* kEmail = "nodes@example.kr";
    std::string uri_;
    pelorin::cli::ScopedMemorySettings settings_; // the client's port memory stays here
};

TEST_F(MultiNodeTest, LoginOnOneNodeScanOnAnotherEachHitOnceAlsoAfterAKill) {
    // Both nodes start at once: one migrates and seeds, the other waits for it.
    auto a = Node();
    auto b = Node();
    std::string errorA;
    std::string errorB;
    auto startA = std::async(std::launch::async, [&] { return a->Start(errorA); });
    ASSERT_TRUE(b->Start(errorB)) << errorB;
    ASSERT_TRUE(startA.get()) << errorA;
    EXPECT_NE(a->HttpGet("/admin/status")->find("300"), std::string::npos);

    ASSERT_EQ(Ask(*a, "LG02", {kEmail, "pw1234", "nodes", "ANY"}).size(), 32u);
    const auto watches = AddWatches(*a);
    ASSERT_EQ(Ask(*b, "FF00", {Ask(*a, "LG00", {kEmail, "pw1234"}).substr(0, 32)}), "")
        << "the session opened on A holds on B";

    // Fed through B, scanned on A: every hit once; B then has nothing left.
    const auto fed = b->FeedListingsNow(40);
    const Hits expected = Expected(fed, watches);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ScanUntil(*a, expected), expected);
    EXPECT_EQ(Ask(*b, "FD00", {kEmail}), "");
    EXPECT_EQ(Ask(*a, "FD00", {kEmail}), "");

    // Fed through A, then A dies before anyone scans, and more arrive
    // through B: the member logs in again on B and gets them all, once.
    const auto fedOnA = a->FeedListingsNow(30);
    a->Kill();
    auto later = b->FeedListingsNow(30);
    later.insert(later.end(), fedOnA.begin(), fedOnA.end());
    const Hits expectedLater = Expected(later, watches);
    ASSERT_FALSE(expectedLater.empty());
    ASSERT_EQ(Ask(*b, "LG00", {kEmail, "pw1234"}).size(), 32u + 1 + 5);
    EXPECT_EQ(ScanUntil(*b, expectedLater), expectedLater);
    EXPECT_EQ(Ask(*b, "FD00", {kEmail}), "");
}

TEST_F(MultiNodeTest, AnAccountDeletedOnOneNodeIsRefusedOnTheOther) {
    auto a = Node();
    auto b = Node();
    ASSERT_NO_FATAL_FAILURE(StartWithMember(*a, *b));
    // B has served the member, so it knows the session.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(AskOn(*b, "FD00", {kEmail}).ok);
    }

    ASSERT_EQ(Ask(*a, "LG06", {kEmail}), "0");
    // B hears of it a moment later, and from then on refuses.
    Answer answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        answer = AskOn(*b, "FD00", {kEmail});
    } while (answer.ok && std::chrono::steady_clock::now() < deadline);
    EXPECT_FALSE(answer.ok) << "B still acts for a deleted account";
    EXPECT_EQ(answer.errorText, K("로그인 후 이용해 주십시오."));
}

TEST_F(MultiNodeTest, FailedLoginsCountOnEveryNode) {
    auto a = Node();
    auto b = Node();
    ASSERT_NO_FATAL_FAILURE(StartWithMember(*a, *b));
    // Ten wrong passwords, half on each node: the address is then refused
    // on both, also with the right password.
    for (int i = 0; i < 10; ++i) {
        const auto answer = AskOn(i % 2 == 0 ? *a : *b, "LG00", {kEmail, "wrong"});
        ASSERT_TRUE(answer.ok) << i;
        ASSERT_EQ(answer.body, std::string("0") + FIELD_SEP + "ERROR_NONE") << i;
    }
    for (const auto* node : {a.get(), b.get()}) {
        const auto refused = AskOn(*node, "LG00", {kEmail, "pw1234"});
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.errorCode, -1);
    }
}

TEST_F(MultiNodeTest, ANodeFindsItsDatabaseAgainAfterAnOutage) {
    auto node = Node();
    std::string error;
    ASSERT_TRUE(node->Start(error)) << error;
    ASSERT_TRUE(AskOn(*node, "CT00", {"6.1"}).ok);

    ASSERT_TRUE(PostgresCluster::Shared().StopServer());
    const auto during = AskOn(*node, "CT00", {"6.1"});
    EXPECT_FALSE(during.ok) << "answered without its database";
    EXPECT_EQ(during.errorCode, -1) << "the client's server-error code";
    ASSERT_TRUE(PostgresCluster::Shared().StartServer());

    // Pooled connections died with the server; the node opens new ones.
    bool back = false;
    for (int i = 0; i < 20 && !back; ++i) {
        back = AskOn(*node, "CT00", {"6.1"}).ok;
        if (!back) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    EXPECT_TRUE(back) << "the node did not reconnect";
    EXPECT_NE(Ask(*node, "SN00", {"0",       "0", "0", "",  "",  "",  "1", "100", "",  "",  "0",
                                  K("판매"), "3", "3", "3", "3", "3", "0", "",    "1", "0", "0"}),
              "");
}

TEST_F(MultiNodeTest, SearchesReadTheSearchDatabase) {
    // The replica named for searches is where SN00 reads: one that cannot be
    // reached fails the search alone, while the rest runs on the primary.
    PelorindProcess::Options options;
    options.listings = 300;
    options.extraArgs = {"--database", uri_, "--search-database",
                         PostgresCluster::Shared().Uri("no_such_replica")};
    PelorindProcess node(options);
    std::string error;
    ASSERT_TRUE(node.Start(error)) << error;
    const std::vector<std::string> search = {"0", "0", "0", "",        "",  "",  "1", "100",
                                             "",  "",  "0", K("판매"), "3", "3", "3", "3",
                                             "3", "0", "",  "1",       "0", "0"};
    const auto refused = AskOn(node, "SN00", search);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorCode, -1);
    EXPECT_TRUE(AskOn(node, "CT00", {"6.1"}).ok);
    node.Stop();

    options.extraArgs = {"--database", uri_, "--search-database", uri_};
    PelorindProcess same(options);
    ASSERT_TRUE(same.Start(error)) << error;
    EXPECT_NE(Ask(same, "SN00", search), "");
}

} // namespace
