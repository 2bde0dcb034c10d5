// FC00 on the server's side: which id lists it takes, and records the
// client reads back as written.
#include "server/cluster/FactsRequest.h"

#include "core/search/ClusterFacts.h"

#include <gtest/gtest.h>

namespace pelorind::cluster {
namespace {

// ParseFactsIds takes a list of 1 to 100 ids, each a positive decimal that fits in 64 bits with
// nothing around it. One bad field rejects the whole list, as "text" and "blank" show.
TEST(FactsRequest, IdLists) {
    // Exactly at the limit, and one over it in the next line, with a valid id repeated so only the
    // count decides.
    std::vector<std::string> hundred(100, "7");
    std::vector<std::string> tooMany(101, "7");
    const struct {
        const char* name;
        std::vector<std::string> fields;
        bool ok;
    } cases[] = {
        {"one", {"17"}, true},
        {"a hundred", hundred, true},
        {"none", {}, false},
        {"a hundred and one", tooMany, false},
        {"zero", {"0"}, false},
        {"negative", {"-3"}, false},
        {"text", {"17", "x"}, false},
        {"blank", {"17", ""}, false},
        {"trailing space", {"17 "}, false},
        {"beyond 64 bits", {"99999999999999999999"}, false},
    };
    // Only whether a list came back is checked here, not the ids it holds.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseFactsIds(c.fields).has_value(), c.ok) << c.name;
    }
}

// Round trip: FactsRecord writes the record for listing 17, and the client's ParseClusterFacts
// must read every field back unchanged, with and without seller facts.
TEST(FactsRequest, RecordsReadBackAsWritten) {
    ClusterFacts facts;
    facts.clusterId = 11;
    facts.markets = 3;
    facts.reposts = 2;
    facts.firstSeen = 1'699'000'000;
    facts.price = 90'000;
    facts.previousPrice = 100'000;
    // Two price points, so the parsed history length shows both entries survived.
    facts.history = {{1'699'000'000, 100'000, 11}, {1'699'500'000, 90'000, 17}};
    const SellerFacts seller{"camp_kim", 1'698'000'000, 12, 3, 2};
    // Seller present, then absent: an empty optional must come back as no seller, not as an empty
    // one.
    for (const auto& s : {std::optional<SellerFacts>(seller), std::optional<SellerFacts>()}) {
        std::vector<pelorin::search::ListingCluster> read;
        ASSERT_TRUE(pelorin::search::ParseClusterFacts(FactsRecord(17, facts, s), read));
        ASSERT_EQ(read.size(), 1U);
        const auto& c = read[0];
        EXPECT_EQ(c.LinkID, 17);
        EXPECT_EQ(c.ClusterID, 11);
        EXPECT_EQ(c.Markets, 3);
        EXPECT_EQ(c.Reposts, 2);
        EXPECT_EQ(c.FirstSeen, 1'699'000'000);
        EXPECT_EQ(c.Price, 90'000);
        EXPECT_EQ(c.PreviousPrice, 100'000);
        EXPECT_EQ(c.History.size(), 2U);
        EXPECT_EQ(c.Seller.has_value(), s.has_value());
        // Of the seller's fields, only the handle and three counts are compared; the second field
        // is written but not checked.
        if (c.Seller) {
            EXPECT_EQ(c.Seller->Handle, "camp_kim");
            EXPECT_EQ(c.Seller->Listings30Days, 12);
            EXPECT_EQ(c.Seller->Markets, 3);
            EXPECT_EQ(c.Seller->FraudReports, 2);
        }
    }
}

} // namespace
} // namespace pelorind::cluster
