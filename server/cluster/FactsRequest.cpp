/*
 * Answers an FC00 request. The fields are parsed as listing ids, and a bad list gets an error
 * reply before any database read. Facts for the linked listings are fetched in one call to
 * FactsOfListings, and each listing becomes a record of 13 fields joined by FIELD_SEP; records are
 * joined by RECORD_SEP.
 */
#include "server/cluster/FactsRequest.h"

#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/core/Handler.h"
#include "server/core/ServerContext.h"

#include <charconv>

namespace pelorind::cluster {

// Each field must be all decimal digits and greater than zero. For example, "12a" fails because
// parsing stops before the 'a', "-5" parses but fails the check on 0, and "+5" does not parse.
// Duplicate ids are kept.
std::optional<std::vector<std::int64_t>> ParseFactsIds(const std::vector<std::string>& fields) {
    if (fields.empty() || fields.size() > kMaxFactsIds) {
        return std::nullopt;
    }
    std::vector<std::int64_t> ids;
    for (const std::string& field : fields) {
        std::int64_t id = 0;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), id);
        if (field.empty() || ec != std::errc() || end != field.data() + field.size() || id <= 0) {
            return std::nullopt;
        }
        ids.push_back(id);
    }
    return ids;
}

std::string FactsRecord(std::int64_t listingId, const ClusterFacts& facts,
                        const std::optional<SellerFacts>& seller) {
    using pelorin::net::FIELD_SEP;
    std::string history;
    // Each point renders as "seenAt:price", comma-joined, for example
    // "1700000000:500000,1700090000:450000"; an empty history is an empty field.
    for (const PricePoint& point : facts.history) {
        history += (history.empty() ? "" : ",") + std::to_string(point.seenAt) + ":" +
                   std::to_string(point.price);
    }
    std::string record;
    // A separator goes before every field but the first, even before an empty one, so a record
    // always has 13 fields. The first field, a number, is never empty.
    auto add = [&](const std::string& field) {
        if (!record.empty()) {
            record.push_back(FIELD_SEP);
        }
        record += field;
    };
    add(std::to_string(listingId));
    add(std::to_string(facts.clusterId));
    add(std::to_string(facts.markets));
    add(std::to_string(facts.reposts));
    add(std::to_string(facts.firstSeen));
    add(std::to_string(facts.price));
    add(std::to_string(facts.previousPrice));
    add(history);
    // Field separators cannot occur in a handle: the market's text was
    // normalised when it came in, and control bytes never stay.
    add(seller ? seller->seller : "");
    add(seller ? std::to_string(seller->firstSeen) : "");
    add(seller ? std::to_string(seller->listings30Days) : "");
    add(seller ? std::to_string(seller->markets) : "");
    add(seller ? std::to_string(seller->fraudReports) : "");
    return record;
}

void AnswerFacts(const Request& request, ReplyWriter& reply, ServerContext& context) {
    const auto ids = ParseFactsIds(request.fields);
    if (!ids) {
        reply.SendError(request.code, pelorin::K("잘못된 요청입니다."));
        return;
    }
    // Listings in no cluster are left out, so the body can be empty; it is still sent as a normal
    // reply, not an error.
    auto db = context.SearchDb();
    std::string body;
    for (const ListingFacts& f : FactsOfListings(*db, *ids, context.Now())) {
        if (!body.empty()) {
            body.push_back(pelorin::net::RECORD_SEP);
        }
        body += FactsRecord(f.listingId, f.cluster, f.seller);
    }
    reply.Send(request.code, body);
}

} // namespace pelorind::cluster
