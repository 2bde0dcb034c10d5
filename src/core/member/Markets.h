#pragma once

// The member's two market lists: assigned markets (a search can be limited
// to them: IM00, IM02, IM06) and excluded markets (DM08 with operation 0, 2
// or 6). Requests and reply decoding.
//
//   MarketListReply r = DecodeMarketList(body);        // IM00 / DM08 0
//   socket.SendRequest(MarketAddRequest(MarketList::Assigned, memberId, "17"));

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::member {

enum class MarketList { Assigned, Excluded };

struct MarketLine {
    int MarketID = 0;
    std::string MarketName;
};

// Records whose first two fields are the market identifier (a whole number)
// and the market name; later fields are not read. A record that cannot be
// read ends the list there: the lines before it stay, Complete is false and
// Error says why (ASCII).
struct MarketListReply {
    std::vector<MarketLine> Lines;
    bool Complete = true;
    std::string Error;
};
MarketListReply DecodeMarketList(std::string_view body);

std::string MarketListRequest(MarketList list, std::string_view memberId);
std::string MarketAddRequest(MarketList list, std::string_view memberId, int marketId);
// ids empty: every market ("0"); otherwise the identifiers joined by single
// blanks.
std::string MarketDeleteRequest(MarketList list, std::string_view memberId,
                                const std::vector<int>& ids);

// IM02 / DM08 2: "0" added, "1" already in the list, anything else a delay.
enum class MarketAddStatus { Added, AlreadyListed, Delayed };
MarketAddStatus DecodeMarketAddReply(std::string_view body);

// The list on a connected socket; false when the exchange failed (Error is
// the socket's text, no lines) or the reply was cut at a bad record (the
// lines before it, Complete false).
bool RequestMarketList(net::TplSocket& socket, MarketList list, std::string_view memberId,
                       MarketListReply& reply);

// The market identifier of a result row (its MarketID text); nullopt when it
// is no whole number.
std::optional<int> MarketIdOf(std::string_view marketIdText);

} // namespace pelorin::member
