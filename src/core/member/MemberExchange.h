#pragma once

// The member requests' connection and payloads; the exchange itself is
// net::Exchange.
//
//   std::string reply;
//   if (!ConnectAndExchange(socket, server, LoginRequest(email, password), reply))
//       ... socket.ErrorCode / ErrorText say why (ErrorCode may be 0) ...

#include "core/net/Exchange.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::member {

// Connects to server (connect 3,000 ms, read 63,000 ms) and exchanges.
bool ConnectAndExchange(net::TplSocket& socket, const std::string& server, std::string_view request,
                        std::string& reply);

// Connects with the time-outs of the member requests.
bool ConnectMember(net::TplSocket& socket, const std::string& server);

// Joins fields with FIELD_SEP after the four-character code.
std::string MemberRequest(std::string_view code, std::initializer_list<std::string_view> fields);

} // namespace pelorin::member
