/*
 * Pairs one TplSocket send and receive into a request/reply exchange, and builds and sends the
 * CL06 client report.
 */
#include "core/net/Exchange.h"

#include "core/net/TplSocket.h"

namespace pelorin::net {

bool Exchange(TplSocket& socket, std::string_view request, std::string& body) {
    // The reply code is read but not returned to the caller.
    std::string code;
    if (socket.SendRequest(request, true) && socket.ReceiveReply(body, code, true))
        return true;
    body.clear();
    return false;
}

std::string ClientReportRequest(std::string_view osVersionText) {
    std::string request = "CL06";
    // The version text follows "CL06" directly, without a field separator.
    request += osVersionText;
    return request;
}

bool SendClientReport(TplSocket& socket, std::string_view osVersionText) {
    return socket.SendRequest(ClientReportRequest(osVersionText), true);
}

} // namespace pelorin::net
