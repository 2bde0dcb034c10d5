/*
 * Builds and decodes the requests for the member's two market lists. The assigned list uses the IM
 * codes, and the excluded list uses DM08 with an operation field of 0, 2 or 6. Every payload is
 * assembled by MemberRequest, and replies are split into records and then fields with
 * net::SplitFields. RequestMarketList chains net::Exchange and DecodeMarketList, so a failure can
 * come from either the socket or a bad record.
 */
#include "core/member/Markets.h"

#include "core/common/Cp949.h"
#include "core/member/MemberExchange.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"

#include <charconv>

namespace pelorin::member {

std::optional<int> MarketIdOf(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed. "17" gives 17, but "17a", "" and values out of int range
    // give nullopt. A leading minus is accepted, so "-3" gives -3.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

MarketListReply DecodeMarketList(std::string_view body) {
    MarketListReply reply;
    std::vector<std::string> fields;
    for (const std::string& record : net::SplitFields(body, net::RECORD_SEP)) {
        net::SplitFields(record, net::FIELD_SEP, fields);
        // The field count is checked before fields[0] is read. A record holding only "17" is
        // refused with "has 1 fields" and never indexed past its end.
        const auto id = fields.size() < 2 ? std::nullopt : MarketIdOf(fields[0]);
        if (!id) {
            reply.Error =
                fields.size() < 2
                    ? "a market record has " + std::to_string(fields.size()) + " fields, 2 expected"
                    : "the market identifier '" + Cp949ToUtf8(fields[0]) + "' is not a number";
            reply.Complete = false;
            // Stopping here keeps the lines decoded before the bad record and drops every record
            // after it.
            break;
        }
        // The name is stored as received, without any conversion.
        reply.Lines.push_back({*id, fields[1]});
    }
    return reply;
}

std::string MarketListRequest(MarketList list, std::string_view memberId) {
    return list == MarketList::Assigned ? MemberRequest("IM00", {memberId})
                                        : MemberRequest("DM08", {"0", memberId, "0"});
}

std::string MarketAddRequest(MarketList list, std::string_view memberId, int marketId) {
    const std::string id = std::to_string(marketId);
    return list == MarketList::Assigned ? MemberRequest("IM02", {memberId, id})
                                        : MemberRequest("DM08", {"2", memberId, id});
}

std::string MarketDeleteRequest(MarketList list, std::string_view memberId,
                                const std::vector<int>& ids) {
    std::string joined;
    // For example, {3, 17} joins to "3 17", with no blank before the first identifier or after the
    // last.
    for (int id : ids)
        joined += (joined.empty() ? "" : " ") + std::to_string(id);
    // An empty list becomes "0", which asks for every market to be deleted.
    if (ids.empty())
        joined = "0";
    return list == MarketList::Assigned ? MemberRequest("IM06", {memberId, joined})
                                        : MemberRequest("DM08", {"6", memberId, joined});
}

MarketAddStatus DecodeMarketAddReply(std::string_view body) {
    if (body == "0")
        return MarketAddStatus::Added;
    if (body == "1")
        return MarketAddStatus::AlreadyListed;
    // Any other body, including an empty one, counts as Delayed.
    return MarketAddStatus::Delayed;
}

bool RequestMarketList(net::TplSocket& socket, MarketList list, std::string_view memberId,
                       MarketListReply& reply) {
    std::string body;
    if (!net::Exchange(socket, MarketListRequest(list, memberId), body)) {
        // A failed exchange leaves no lines, Complete false and the socket's ErrorText as the
        // reason.
        reply = MarketListReply{{}, false, socket.ErrorText};
        return false;
    }
    reply = DecodeMarketList(body);
    // True only when the exchange worked and every record decoded.
    return reply.Complete;
}

} // namespace pelorin::member
