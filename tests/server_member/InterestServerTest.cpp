/*
 * Tests the interest list (IL codes) and the two market lists, assigned (IM codes) and excluded
 * (DM08), once against each backend. InterestTest joins one member in SetUp and wraps the list and
 * keep requests for it; listings come from Arrive. Keeping a listing answers 0 on success, -1 for
 * a listing already kept and -2 for an unknown one. Deletions take a blank-separated list of ids,
 * where a lone 0 clears the whole list.
 */
#include "MemberServer.h"
#include "core/common/Cp949.h"
#include "server/store/Database.h"

namespace pelorind::testing {
namespace {

using pelorin::K;

class InterestTest : public MemberServerTest {
protected:
    void SetUp() override {
        MemberServerTest::SetUp();
        id_ = Join(email_);
    }
    std::vector<std::vector<std::string>> Items() { return Records(Ask("IL00", {email_}).body); }
    std::string Keep(std::int64_t linkId, std::string_view keyword = "x") {
        return Ask("IL02", {email_, std::to_string(linkId), std::string(keyword)}).body;
    }

    const std::string email_ = "kim@example.kr";
    std::string id_;
};

TEST_P(InterestTest, ItemsAreKeptOnceNewestFirst) {
    const auto first = Arrive("아이폰 13 팝니다", 0, 0);
    const auto second = Arrive("맥북 에어");
    EXPECT_EQ(Keep(first.id, K("아이폰")), "0");
    EXPECT_EQ(Keep(second.id, K("맥북") + "\x02x"), "0"); // a separator cannot split IL00
    EXPECT_EQ(Keep(first.id), "-1");
    EXPECT_EQ(Keep(999999999), "-2");
    EXPECT_EQ(Keep(-1), "-2");

    auto items = Items();
    ASSERT_EQ(items.size(), 2u);
    // Newest first: the item kept second is listed first.
    EXPECT_EQ(items[0][0], std::to_string(second.id));
    // The separator byte in the kept keyword comes back as a blank.
    EXPECT_EQ(items[0][1], K("맥북") + " x");
    const auto& item = items[1];
    // Each item has 14 fields; the checks cover the id, keyword, market, subject, link, price,
    // rank, cheat count and time.
    ASSERT_EQ(item.size(), 14u);
    EXPECT_EQ(item[0], std::to_string(first.id));
    EXPECT_EQ(item[1], K("아이폰"));
    EXPECT_EQ(item[2], first.marketName);
    EXPECT_EQ(item[3], first.subject);
    EXPECT_EQ(item[4], first.url);
    EXPECT_EQ(item[5], K("0원"));
    EXPECT_EQ(item[6], std::to_string(first.marketRank));
    EXPECT_EQ(item[12], std::to_string(first.cheatCount));
    EXPECT_EQ(item[13].size(), 19u); // "YYYY-MM-DD HH:MM:SS"
}

TEST_P(InterestTest, DeletingSomeAllOrNothing) {
    std::vector<std::string> ids;
    for (const char* subject : {"의자 A", "의자 B", "의자 C"}) {
        const auto listing = Arrive(subject);
        ASSERT_EQ(Keep(listing.id), "0");
        ids.push_back(std::to_string(listing.id));
    }
    // A malformed selection deletes nothing.
    for (const std::string bad : {"", "12 x ", "-4"}) {
        EXPECT_FALSE(Ask("IL06", {email_, bad}).ok) << bad;
    }
    EXPECT_FALSE(Ask("IL06", {email_}).ok);
    EXPECT_EQ(Items().size(), 3u);

    // A trailing blank in the selection is accepted.
    EXPECT_EQ(Ask("IL06", {email_, ids[0] + " " + ids[2] + " "}).body, "0");
    auto items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][0], ids[1]);
    EXPECT_EQ(Ask("IL06", {email_, "0"}).body, "0");
    EXPECT_TRUE(Items().empty());
}

TEST_P(InterestTest, AssignedAndExcludedMarketLists) {
    const std::string m0 = std::to_string(marketIds_[0]);
    const std::string m1 = std::to_string(marketIds_[1]);
    const std::string m2 = std::to_string(marketIds_[2]);
    // Both market lists have the same shape, so the same checks run for the IM codes and for DM08
    // with modes 0 (list), 2 (add) and 6 (remove).
    struct ListCalls {
        std::function<Answer()> list;
        std::function<Answer(const std::string&)> add;
        std::function<Answer(const std::string&)> remove;
    };
    const ListCalls lists[] = {
        {[&] { return Ask("IM00", {id_}); },
         [&](const std::string& m) {
             return Ask("IM02", {id_, m});
         },
         [&](const std::string& s) {
             return Ask("IM06", {id_, s});
         }},
        {[&] {
             return Ask("DM08", {"0", id_, "0"});
         },
         [&](const std::string& m) {
             return Ask("DM08", {"2", id_, m});
         },
         [&](const std::string& s) {
             return Ask("DM08", {"6", id_, s});
         }},
    };
    for (const auto& calls : lists) {
        EXPECT_EQ(calls.add(m0).body, "0");
        EXPECT_EQ(calls.add(m1).body, "0");
        EXPECT_EQ(calls.add(m2).body, "0");
        // Adding answers 0 when the market is new, 1 for a duplicate, and 2 for a market that does
        // not exist or is not a number.
        EXPECT_EQ(calls.add(m0).body, "1");
        EXPECT_EQ(calls.add("987654").body, "2");
        EXPECT_EQ(calls.add("x").body, "2");
        auto records = Records(calls.list().body);
        ASSERT_EQ(records.size(), 3u);
        for (const auto& record : records) {
            // Each list record holds the market id and a non-empty name.
            ASSERT_EQ(record.size(), 2u);
            EXPECT_FALSE(record[1].empty());
        }
        // A selection containing a non-number fails as a whole and removes nothing.
        EXPECT_FALSE(calls.remove("1 two").ok);
        EXPECT_EQ(Records(calls.list().body).size(), 3u);
        EXPECT_EQ(calls.remove(m0 + " " + m2).body, "0");
        records = Records(calls.list().body);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][0], m1);
        EXPECT_EQ(calls.remove("0").body, "0");
        EXPECT_TRUE(calls.list().body.empty());
    }
    // An unknown mode or a missing field is an error.
    EXPECT_FALSE(Ask("DM08", {"4", id_, "0"}).ok);
    EXPECT_FALSE(Ask("DM08", {"0", id_}).ok);
}

TEST_P(InterestTest, MarketListsAreWhatTheSearchReads) {
    ASSERT_EQ(Ask("IM02", {id_, std::to_string(marketIds_[0])}).body, "0");
    ASSERT_EQ(Ask("DM08", {"2", id_, std::to_string(marketIds_[1])}).body, "0");
    auto db = context_->Db();
    // Reads the tables directly to show that each request wrote its own table.
    EXPECT_EQ(
        db->QueryInt("SELECT market_id FROM assigned_markets WHERE member_id = '" + id_ + "'"),
        marketIds_[0]);
    EXPECT_EQ(
        db->QueryInt("SELECT market_id FROM excluded_markets WHERE member_id = '" + id_ + "'"),
        marketIds_[1]);
}

INSTANTIATE_TEST_SUITE_P(Backends, InterestTest, ::testing::ValuesIn(AllBackends()), BackendName);

} // namespace
} // namespace pelorind::testing
