#pragma once

// What pelorind's item clusters know of listings (FC00, this service's
// addition to the protocol): how many markets carry the item, its reposts,
// when it was first seen, its price history, and the seller's record. A
// server that does not know FC00 answers with an error; callers then show
// the rows as they always did.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::search {

struct SellerSignals {
    std::string Handle; // code page 949
    std::int64_t FirstSeen = 0;
    int Listings30Days = 0;
    int Markets = 0;
    int FraudReports = 0;
};

struct ListingCluster {
    std::int64_t LinkID = 0;
    std::int64_t ClusterID = 0;
    int Markets = 0;
    int Reposts = 0;
    std::int64_t FirstSeen = 0; // Unix seconds
    std::int64_t Price = 0;
    std::int64_t PreviousPrice = 0;                             // 0 when none
    std::vector<std::pair<std::int64_t, std::int64_t>> History; // (time, price), oldest first
    std::optional<SellerSignals> Seller;
};

using ListingClusters = std::map<std::int64_t, ListingCluster>; // by LinkID

inline constexpr std::size_t kMaxClusterIds = 100;

std::string ClusterFactsRequest(const std::vector<std::int64_t>& linkIds);
// Reads FC00's reply body; false (with the records before the bad one kept)
// when a record is malformed.
bool ParseClusterFacts(std::string_view body, std::vector<ListingCluster>& out);
// FC00 for up to kMaxClusterIds listings at a time; keyed by LinkID. False
// when an exchange failed or the server does not know FC00.
bool FetchClusterFacts(net::TplSocket& socket, const std::vector<std::int64_t>& linkIds,
                       ListingClusters& out);

// "3곳 · 끌올 2회 · 처음 12일 전 · 이전 가격 120,000원" (code page 949); empty
// when the listing is alone and never changed price.
std::string ClusterLine(const ListingCluster& c, std::int64_t now);
// "120,000원".
std::string WonText(std::int64_t won);
// "판매자 camp_kim · 처음 40일 전 · 30일간 12건 · 3곳 · 사기신고 2건".
std::string SellerLine(const SellerSignals& s, std::int64_t now);

} // namespace pelorin::search
