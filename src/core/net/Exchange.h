#pragma once

// One request and its reply on a connected socket, enciphered both ways, as
// every request of the client goes; and CL06, the one request sent without
// reading a reply.
//
//   std::string body;
//   if (!Exchange(socket, "CT00" + osVersionText, body))
//       ... socket.ErrorCode / ErrorText say why (ErrorCode may be 0) ...

#include <string>
#include <string_view>

namespace pelorin::net {

class TplSocket;

// Sends request and reads the reply body into body. True only when both
// steps worked; otherwise body is empty (an error reply's text is in
// ErrorText) and the socket holds the error.
bool Exchange(TplSocket& socket, std::string_view request, std::string& body);

// CL06: the running system's version (OsVersionText), the last request of a
// member's session start and of a market-watch run. No reply is read; the
// result says only whether it went out.
std::string ClientReportRequest(std::string_view osVersionText);
bool SendClientReport(TplSocket& socket, std::string_view osVersionText);

} // namespace pelorin::net
