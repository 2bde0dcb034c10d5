/*
 * Opens member connections with the shared net time-outs and builds member payloads: a request
 * code followed directly by its fields, joined with FIELD_SEP.
 */
#include "core/member/MemberExchange.h"

#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"

namespace pelorin::member {

bool ConnectMember(net::TplSocket& socket, const std::string& server) {
    return socket.Connect(server, net::kConnectTimeoutMs, net::kReadTimeoutMs);
}

bool ConnectAndExchange(net::TplSocket& socket, const std::string& server, std::string_view request,
                        std::string& reply) {
    // Clearing first keeps the reply empty when the connect step fails and Exchange is never
    // reached.
    reply.clear();
    return ConnectMember(socket, server) && net::Exchange(socket, request, reply);
}

std::string MemberRequest(std::string_view code, std::initializer_list<std::string_view> fields) {
    std::string text(code);
    bool first = true;
    for (std::string_view field : fields) {
        // No separator goes between the code and the first field. ("IM02", {"a", "17"}) gives
        // "IM02a", then FIELD_SEP, then "17".
        if (!first)
            text += net::FIELD_SEP;
        text += field;
        first = false;
    }
    return text;
}

} // namespace pelorin::member
