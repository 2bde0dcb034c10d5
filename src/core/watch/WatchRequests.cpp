/*
 * Wraps each market-watch request in one net::Exchange on the caller's socket and turns the reply
 * into a result. List loads go through the decoders of WatchReplies.h, while the other calls check
 * for a "0" reply or parse a number or a settings pair. No function keeps state, and the socket
 * carries any error.
 */
#include "core/watch/WatchRequests.h"

#include "core/net/Exchange.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"

namespace pelorin::watch {

bool LoadWatchGroups(net::TplSocket& socket, const std::string& memberId, WatchGroupsReply& out) {
    std::string body;
    // Reset before the exchange, so a failed exchange leaves an empty reply rather than the
    // caller's old records.
    out = {};
    if (!net::Exchange(socket, WatchGroupsRequest(memberId), body))
        return false;
    out = DecodeWatchGroups(body);
    // A reply cut at a bad record can still return true here, so the caller must read out.ok.
    return socket.ErrorCode == 0;
}

bool LoadWatchEntries(net::TplSocket& socket, const std::string& email, WatchEntriesReply& out) {
    std::string body;
    out = {};
    // An empty email sends nothing, and ErrorText left by the exchange also counts as a failure.
    if (email.empty() || !net::Exchange(socket, WatchEntriesRequest(email), body) ||
        !socket.ErrorText.empty())
        return false;
    out = DecodeWatchEntries(body);
    return socket.ErrorCode == 0;
}

bool ExchangeGroupChange(net::TplSocket& socket, int operation, const std::string& key,
                         const std::string& group, const std::string& name,
                         const std::string& order, std::string& reply) {
    return net::Exchange(socket, GroupChangeRequest(operation, key, group, name, order), reply);
}

bool DeleteWatchEntry(net::TplSocket& socket, int watchId) {
    std::string reply;
    return net::Exchange(socket, WatchDeleteRequest(watchId), reply) && reply == "0";
}

std::optional<int> RegisterWatch(net::TplSocket& socket, const TplSearchInfo& info) {
    std::string reply;
    if (!net::Exchange(socket, WatchRegisterRequest(info), reply))
        return std::nullopt;
    // A reply "57" gives WatchID 57, and any text that is no number gives nullopt.
    return ParseWatchInteger(reply);
}

bool SetWatchAlerts(net::TplSocket& socket, int watchId, bool everyListing, int priceDropPercent) {
    std::string reply;
    return net::Exchange(socket,
                         net::BuildRequest("", "FA02",
                                           {std::to_string(watchId), everyListing ? "1" : "0",
                                            std::to_string(priceDropPercent)}),
                         reply) &&
           reply == "0";
}

std::optional<WatchAlertSettings> ReadWatchAlerts(net::TplSocket& socket, int watchId) {
    std::string reply;
    if (!net::Exchange(socket, net::BuildRequest("", "FA00", {std::to_string(watchId)}), reply))
        return std::nullopt;
    // The reply must be two settings split by the field separator, for example "1" and "20" for
    // every listing with a 20 percent drop.
    const auto sep = reply.find(net::FIELD_SEP);
    if (sep == std::string::npos)
        return std::nullopt;
    const std::string_view every = std::string_view(reply).substr(0, sep);
    const std::optional<int> percent = ParseWatchInteger(std::string_view(reply).substr(sep + 1));
    // Only "0" or "1" is accepted first, with a percent from 0 to 90; anything else counts as no
    // settings.
    if ((every != "0" && every != "1") || !percent || *percent < 0 || *percent > 90)
        return std::nullopt;
    return WatchAlertSettings{every == "1", *percent};
}

bool ScanWatches(net::TplSocket& socket, const std::string& email, std::string& body) {
    return net::Exchange(socket, WatchScanRequest(email), body);
}

TplSearchInfo WatchRegistrationInfo(TplSearchInfo conditions, const std::string& email) {
    conditions.SearchKind = "1";
    conditions.MemberKey = email;
    return conditions;
}

} // namespace pelorin::watch
