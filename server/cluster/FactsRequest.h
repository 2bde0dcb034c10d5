#pragma once

#include "server/cluster/ClusterStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorind {
class Database;
struct Request;
class ReplyWriter;
class ServerContext;
} // namespace pelorind

namespace pelorind::cluster {

inline constexpr std::size_t kMaxFactsIds = 100;

// FC00's fields: 1 to kMaxFactsIds listing ids; nullopt when any is no
// positive number or there are too many.
std::optional<std::vector<std::int64_t>> ParseFactsIds(const std::vector<std::string>& fields);

// One record of FC00's reply: listing id, cluster id, markets, reposts,
// first seen, price, previous price, price history ("time:price,..."),
// seller handle, seller first seen, seller listings in 30 days, seller
// markets, seller fraud reports (the seller's fields empty when the market
// did not tell the seller).
std::string FactsRecord(std::int64_t listingId, const ClusterFacts& facts,
                        const std::optional<SellerFacts>& seller);

// FC00 listing ids -> a record per listing that is in a cluster.
void AnswerFacts(const Request& request, ReplyWriter& reply, ServerContext& context);

} // namespace pelorind::cluster
