// FC00's reply as the client reads it, and the cluster and seller lines the
// window and the popup show.
#include "core/common/Cp949.h"
#include "core/search/ClusterFacts.h"

#include <gtest/gtest.h>

namespace pelorin::search {
namespace {

// A fixed current time makes the day counts exact: kNow - 12 * kDay reads as 12일 전.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kDay = 86400;

// Joins the fields with byte 0x01. The tests join records with 0x02 themselves.
std::string Record(std::vector<std::string> fields) {
    std::string out;
    for (const auto& f : fields)
        out += (out.empty() ? "" : "\x01") + f;
    return out;
}

// The fields are: LinkID 17, ClusterID 11, three markets, two reposts, first seen 12 days ago,
// price 90000, previous price 100000, a two-point price history, and seller camp_kim first seen 40
// days ago with counts 12, 3 and 2.
const std::string kFull = Record({"17", "11", "3", "2", std::to_string(kNow - 12 * kDay), "90000",
                                  "100000", "1699000000:100000,1699500000:90000", "camp_kim",
                                  std::to_string(kNow - 40 * kDay), "12", "3", "2"});
// The same 13-field layout with one market, no reposts, no previous price and empty seller fields.
// It parses to no Seller and gives an empty cluster line.
const std::string kNoSeller =
    Record({"18", "18", "1", "0", std::to_string(kNow), "5000", "0", "", "", "", "", "", ""});

TEST(ClusterFacts, RecordsAreReadAndBadOnesStopTheReading) {
    const struct {
        const char* name;
        std::string body;
        bool ok;
        std::size_t records;
    } cases[] = {
        {"empty body: no listing in a cluster", "", true, 0},
        {"two records", kFull + "\x02" + kNoSeller, true, 2},
        {"a field short", Record({"17", "11", "3"}), false, 0},
        {"a field too many", kNoSeller + "\x01" + "x", false, 0},
        {"a count that is no number",
         Record({"17", "11", "three", "0", "0", "0", "0", "", "", "", "", "", ""}), false, 0},
        {"a negative price", Record({"17", "11", "1", "0", "0", "-5", "0", "", "", "", "", "", ""}),
         false, 0},
        {"a broken price history",
         Record({"17", "11", "1", "0", "0", "5", "0", "1:2,3", "", "", "", "", ""}), false, 0},
        {"a seller without its counts",
         Record({"17", "11", "1", "0", "0", "5", "0", "", "kim", "", "", "", ""}), false, 0},
        {"the good record before a bad one is kept", kFull + "\x02" + "junk", false, 1},
    };
    // A bad record makes the parse return false, but records read before it stay in out.
    for (const auto& c : cases) {
        std::vector<ListingCluster> out;
        EXPECT_EQ(ParseClusterFacts(c.body, out), c.ok) << c.name;
        EXPECT_EQ(out.size(), c.records) << c.name;
    }
    std::vector<ListingCluster> out;
    ASSERT_TRUE(ParseClusterFacts(kFull, out));
    const ListingCluster& c = out[0];
    EXPECT_EQ(c.LinkID, 17);
    EXPECT_EQ(c.ClusterID, 11);
    EXPECT_EQ(c.History, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1699000000, 100000},
                                                                             {1699500000, 90000}}));
    ASSERT_TRUE(c.Seller);
    EXPECT_EQ(c.Seller->Handle, "camp_kim");
    EXPECT_EQ(c.Seller->FraudReports, 2);
}

TEST(ClusterFacts, TheRequestNamesEachListing) {
    // The literal is split because "\x0118" would be read as a single hex escape. The request is
    // FC00 followed by the LinkIDs joined with 0x01.
    EXPECT_EQ(ClusterFactsRequest({17, 18}), "FC0017\x01"
                                             "18");
}

TEST(ClusterFacts, Lines) {
    std::vector<ListingCluster> parsed;
    ASSERT_TRUE(ParseClusterFacts(kFull + "\x02" + kNoSeller, parsed));
    // Adding one repost and a first-seen time to the seller-less record yields a line with only
    // those two parts.
    ListingCluster repostOnly = parsed[1];
    repostOnly.Reposts = 1;
    repostOnly.FirstSeen = kNow - 3 * kDay;
    const struct {
        const char* name;
        ListingCluster cluster;
        const char* line;
    } cases[] = {
        {"three markets, reposted, cheaper", parsed[0],
         "3곳 · 끌올 2회 · 처음 12일 전 · 이전 가격 100,000원"},
        {"alone and never changed", parsed[1], ""},
        {"reposted on one market", repostOnly, "끌올 1회 · 처음 3일 전"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp949ToUtf8(ClusterLine(c.cluster, kNow)), c.line) << c.name;
    // The seller line shows the handle, days since first seen, listings in 30 days, markets and
    // fraud reports, here 12, 3 and 2.
    EXPECT_EQ(Cp949ToUtf8(SellerLine(*parsed[0].Seller, kNow)),
              "판매자 camp_kim · 처음 40일 전 · 30일간 12건 · 3곳 · 사기신고 2건");
}

} // namespace
} // namespace pelorin::search
