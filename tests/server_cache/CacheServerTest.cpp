// The hot-search cache in the real pelorind: a search kept in memory never
// shows a listing that was sold, removed or changed, nor misses a new one,
// on one node and across two nodes over one PostgreSQL database; and no
// stream of distinct searches takes it past its bound.
#include "../server/WireHelpers.h"
#include "server/world/Vocabulary.h"
#include "support/MarketPush.h"
#include "support/PostgresCluster.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

namespace pelorin::test {
namespace {

using pelorind::wiretest::kSearchEnds;
using pelorind::wiretest::SearchFields;
// LinkID -> Price of a reply's rows.
using Shown = std::map<std::string, std::string>;

// Longer than a market-watch scan period would be too late.
constexpr auto kScanPeriod = std::chrono::seconds(10);

Shown Search(const PelorindProcess& node, const std::string& keywordUtf8,
             std::map<std::size_t, std::string> changes = {}) {
    WireClient client;
    EXPECT_TRUE(client.Connect(node.host, node.tcpPort));
    EXPECT_TRUE(client.SendRequest("SN00", SearchFields(keywordUtf8, std::move(changes))));
    Shown shown;
    const auto frames = client.ReceiveUntil(kSearchEnds);
    EXPECT_FALSE(frames.empty());
    EXPECT_EQ(frames.empty() ? "" : frames.back().body, "_PLEND_");
    for (const WireReply& frame : frames) {
        if (frame.body == "_PLEND_" || frame.body == "_PLNONE_") {
            continue;
        }
        for (const auto& row : pelorind::wiretest::Rows(frame.body)) {
            shown[row.at(0)] = row.at(5);
        }
    }
    return shown;
}

double Metric(const PelorindProcess& node, const std::string& name) {
    const auto text = node.HttpGet("/metrics");
    EXPECT_TRUE(text);
    std::istringstream in(text.value_or(""));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + " ", 0) == 0) {
            return std::stod(line.substr(name.size() + 1));
        }
    }
    ADD_FAILURE() << name << " not in /metrics";
    return -1;
}

// The search on searchOn until it shows what is expected, within a scan
// period; on the node that stored the change it must show it at once.
void ExpectShown(const PelorindProcess& searchOn, bool sameNode, const std::string& keyword,
                 const Shown& expected, const std::string& step) {
    const auto deadline = std::chrono::steady_clock::now() + kScanPeriod;
    Shown shown = Search(searchOn, keyword);
    while (!sameNode && shown != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = Search(searchOn, keyword);
    }
    EXPECT_EQ(shown, expected) << step;
    // Asked again, the kept reply says the same.
    const double hits = Metric(searchOn, "pelorind_search_cache_hits_total");
    EXPECT_EQ(Search(searchOn, keyword), expected) << step;
    EXPECT_GT(Metric(searchOn, "pelorind_search_cache_hits_total"), hits) << step;
}

std::string Pushed(const std::string& id, const std::string& subject) {
    return JsonLine({{"id", id},
                     {"subject", subject},
                     {"url", "https://market.test/item/" + id},
                     {"posted", "2026-12-13T09:30:00+09:00"}}) +
           "\n";
}

std::string Status(const std::string& id, const std::string& status) {
    return JsonLine({{"id", id}, {"status", status}}) + "\n";
}

// A market pushes to pushTo, a member searches on searchOn: after every
// change the kept reply follows.
void PushedChangesReachTheKeptReply(const PelorindProcess& pushTo,
                                    const PelorindProcess& searchOn) {
    const bool sameNode = &pushTo == &searchOn;
    const std::string keyword = "반딧불캐시랜턴";
    MarketPush market(pushTo, "캐시시험장터");
    std::map<std::string, std::string> ids; // the market's id -> LinkID
    ExpectShown(searchOn, sameNode, keyword, {}, "nothing yet");

    struct Step {
        const char* name;
        std::string body;
        std::vector<std::pair<const char*, const char*>> shown; // market id, price
    };
    const Step steps[] = {
        {"a new listing", Pushed("c-1", "[판매] 반딧불캐시랜턴 3만원"), {{"c-1", "30,000원"}}},
        {"a listing of another keyword", Pushed("c-9", "[판매] 텐트 5만원"), {{"c-1", "30,000원"}}},
        {"a second one",
         Pushed("c-2", "반딧불캐시랜턴 새것 2만원"),
         {{"c-1", "30,000원"}, {"c-2", "20,000원"}}},
        {"a lower price",
         Pushed("c-1", "[판매] 반딧불캐시랜턴 2만5천원 (가격내림)"),
         {{"c-1", "25,000원"}, {"c-2", "20,000원"}}},
        {"sold", Status("c-1", "sold"), {{"c-2", "20,000원"}}},
        {"changed to another keyword", Pushed("c-2", "반딧불 텐트 2만원"), {}},
        {"back with the keyword",
         Pushed("c-2", "반딧불캐시랜턴 다시 2만원"),
         {{"c-2", "20,000원"}}},
        {"removed", Status("c-2", "removed"), {}},
    };
    for (const Step& step : steps) {
        const PushReply reply = market.Push(step.body);
        ASSERT_EQ(reply.status, 200) << step.name << reply.body;
        for (const std::string& line : reply.lines) {
            const auto id = line.find("\"id\":\"");
            const auto listing = line.find("\"listing\":");
            if (id != std::string::npos && listing != std::string::npos) {
                const auto idEnd = line.find('"', id + 6);
                ids[line.substr(id + 6, idEnd - id - 6)] =
                    line.substr(listing + 10, line.find_first_of(",}", listing) - listing - 10);
            }
        }
        Shown expected;
        for (const auto& [marketId, price] : step.shown) {
            expected[ids.at(marketId)] = K(price);
        }
        ExpectShown(searchOn, sameNode, keyword, expected, step.name);
    }
}

// Listings of the sample feeder reach every kept reply whose keyword they
// carry (the subjects' closing words are few and common; those of one word,
// so that a subject holding the text is a subject the search finds).
void FedListingsReachTheKeptReplies(const PelorindProcess& feedOn,
                                    const PelorindProcess& searchOn) {
    std::vector<std::string> keywords;
    for (std::string_view ending : pelorind::world::Endings()) {
        if (ending.find(' ') == std::string_view::npos) {
            keywords.emplace_back(ending);
            Search(searchOn, keywords.back());
        }
    }
    const auto fed = feedOn.FeedListingsNow(20);
    ASSERT_EQ(fed.size(), 20u);
    int expected = 0;
    const auto deadline = std::chrono::steady_clock::now() + kScanPeriod;
    for (const std::string& keyword : keywords) {
        const std::string word = K(keyword);
        std::set<std::string> wanted;
        for (const auto& listing : fed) {
            if (listing.subject.find(word) != std::string::npos) {
                wanted.insert(std::to_string(listing.id));
            }
        }
        expected += static_cast<int>(wanted.size());
        auto missing = [&] {
            const Shown shown = Search(searchOn, keyword);
            return std::count_if(wanted.begin(), wanted.end(),
                                 [&](const std::string& id) { return !shown.contains(id); });
        };
        auto left = missing();
        while (&feedOn != &searchOn && left > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            left = missing();
        }
        EXPECT_EQ(left, 0) << keyword;
    }
    EXPECT_GT(expected, 0) << "no fed subject had a closing word";
}

class CacheServerTest : public ::testing::Test {
protected:
    static PelorindProcess::Options Small(std::vector<std::string> args = {}, int listings = 300) {
        PelorindProcess::Options options;
        options.listings = listings;
        options.extraArgs = std::move(args);
        return options;
    }
};

TEST_F(CacheServerTest, KeptReplyFollowsPushedAndFedListingsOnOneNode) {
    PelorindProcess node(Small());
    std::string error;
    ASSERT_TRUE(node.Start(error)) << error;
    PushedChangesReachTheKeptReply(node, node);
    FedListingsReachTheKeptReplies(node, node);
    EXPECT_GT(Metric(node, "pelorind_search_cache_invalidations_total"), 0);
}

TEST_F(CacheServerTest, KeptReplyOnOneNodeFollowsChangesStoredOnAnother) {
    const std::string uri = PostgresCluster::Shared().NewDatabase();
    PelorindProcess a(Small({"--database", uri})), b(Small({"--database", uri}));
    std::string error;
    ASSERT_TRUE(a.Start(error)) << error;
    ASSERT_TRUE(b.Start(error)) << error;
    PushedChangesReachTheKeptReply(a, b);
    FedListingsReachTheKeptReplies(a, b);
}

// Every search different (a price bound each), every reply large: the
// cache stays within its megabyte, dropping the oldest.
TEST_F(CacheServerTest, DistinctSearchesNeverTakeTheCachePastItsBound) {
    PelorindProcess node(Small({"--search-cache-mb", "1"}, 3000));
    std::string error;
    ASSERT_TRUE(node.Start(error)) << error;
    const std::string keyword(pelorind::world::Endings().front());
    const Shown all = Search(node, keyword);
    ASSERT_GT(all.size(), 100u) << "replies large enough to fill the cache";
    for (int i = 0; i < 150; ++i) {
        Search(node, keyword, {{9, std::to_string(900000000 - i)}});
        if (i % 25 == 0) {
            EXPECT_LE(Metric(node, "pelorind_search_cache_bytes"), 1 << 20);
        }
    }
    EXPECT_LE(Metric(node, "pelorind_search_cache_bytes"), 1 << 20);
    EXPECT_GT(Metric(node, "pelorind_search_cache_evictions_total"), 0);
    EXPECT_EQ(Search(node, keyword), all);
}

} // namespace
} // namespace pelorin::test
