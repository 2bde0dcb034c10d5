// pelorin-cli markets list|assign|exclude|remove.
#include "cli/MemberCommands.h"
#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/member/Markets.h"
#include "core/member/MemberExchange.h"
#include "core/net/TplSocket.h"
#include "pelorin/version.h"

#include <algorithm>
#include <ostream>

namespace pelorin::cli {

namespace {

using member::MarketList;

// The order in which list and remove visit the two lists: assigned first, then excluded.
constexpr MarketList kLists[] = {MarketList::Assigned, MarketList::Excluded};

const char* ListName(MarketList list) {
    return list == MarketList::Assigned ? "assigned" : "excluded";
}

// Moves whatever lines arrived into lines even when the request fails. A failure that left an
// error code or text on the socket is a socket failure; otherwise the reply could not be read, and
// EXIT_BAD_REPLY is returned with its error.
int RequestList(net::TplSocket& socket, MarketList list, const MemberLogin& m,
                std::vector<member::MarketLine>& lines, std::ostream& err) {
    member::MarketListReply reply;
    const bool read = member::RequestMarketList(socket, list, m.memberId, reply);
    lines = std::move(reply.Lines);
    if (read)
        return EXIT_OK;
    if (socket.ErrorCode != 0 || !socket.ErrorText.empty())
        return ReportSocketFailure(socket, err);
    err << "the " << ListName(list) << " market list could not be read (" << reply.Error << ")\n";
    return EXIT_BAD_REPLY;
}

// The TSV header is written once, then the assigned rows followed by the excluded ones. If the
// second list fails, the first list's rows are already on out. JSON mode prints one object per
// line, not an array.
int List(net::TplSocket& socket, const MemberLogin& m, bool json, std::ostream& out,
         std::ostream& err) {
    if (!json)
        out << "List\tMarketID\tMarketName\n";
    for (MarketList list : kLists) {
        std::vector<member::MarketLine> lines;
        if (const int status = RequestList(socket, list, m, lines, err); status != EXIT_OK)
            return status;
        for (const auto& line : lines) {
            const std::string name = Cp949ToUtf8(line.MarketName);
            if (json)
                out << "{\"List\":\"" << ListName(list) << "\",\"MarketID\":" << line.MarketID
                    << ",\"MarketName\":" << JsonString(name) << "}\n";
            else
                out << ListName(list) << "\t" << line.MarketID << "\t" << TsvField(name) << "\n";
        }
    }
    return EXIT_OK;
}

// AlreadyListed chooses its message by list. Delayed falls through to the final message with the
// raw reply, also as EXIT_REFUSED.
int Add(net::TplSocket& socket, const MemberLogin& m, MarketList list, int marketId,
        std::ostream& err) {
    std::string reply;
    if (!net::Exchange(socket, member::MarketAddRequest(list, m.memberId, marketId), reply))
        return ReportSocketFailure(socket, err);
    switch (member::DecodeMarketAddReply(reply)) {
    case member::MarketAddStatus::Added:
        err << "market " << marketId << " added to the " << ListName(list) << " markets\n";
        return EXIT_OK;
    case member::MarketAddStatus::AlreadyListed:
        SayLine(err, list == MarketList::Assigned ? K("이미 지정검색 장터에 등록된 장터입니다.")
                                                  : K("이미 검색에서 제외된 장터입니다."));
        return EXIT_REFUSED;
    case member::MarketAddStatus::Delayed:
        break;
    }
    SayLine(err, K("데이터 처리가 지연되고 있습니다. 잠시 후 다시 이용해 주시기 바랍니다.") + " (" +
                     reply + ")");
    return EXIT_REFUSED;
}

// Removes each market from whichever list holds it.
int Remove(net::TplSocket& socket, const MemberLogin& m, const std::vector<int>& ids,
           std::ostream& err) {
    // found[k] records whether ids[k] was seen in either list, across both passes.
    std::vector<bool> found(ids.size(), false);
    for (MarketList list : kLists) {
        std::vector<member::MarketLine> lines;
        if (const int status = RequestList(socket, list, m, lines, err); status != EXIT_OK)
            return status;
        // Collects the ids this list holds, each once even when repeated. For ids 5 5 7 with only
        // 5 listed, held is {5} and found[0] and found[1] are set.
        std::vector<int> held;
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (std::any_of(lines.begin(), lines.end(),
                            [&](const member::MarketLine& l) { return l.MarketID == ids[k]; })) {
                if (std::find(held.begin(), held.end(), ids[k]) == held.end())
                    held.push_back(ids[k]);
                found[k] = true;
            }
        // A list that holds none of the ids gets no delete request.
        if (held.empty())
            continue;
        std::string reply;
        if (!net::Exchange(socket, member::MarketDeleteRequest(list, m.memberId, held), reply))
            return ReportSocketFailure(socket, err);
        // Only "0" counts as success. A refusal on the excluded pass returns after the assigned
        // removals have been made.
        if (reply != "0") {
            SayLine(err, K("데이터베이스 처리가 지연되고 있습니다. 잠시 후 다시 이용해 주시기 "
                           "바랍니다.") +
                             " (" + reply + ")");
            return EXIT_REFUSED;
        }
        err << held.size() << " removed from the " << ListName(list) << " markets\n";
    }
    // Every id found in neither list is told, and the status becomes EXIT_REFUSED; removals of the
    // other ids stand.
    int status = EXIT_OK;
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (!found[k]) {
            err << "market " << ids[k] << " is in neither list\n";
            status = EXIT_REFUSED;
        }
    return status;
}

} // namespace

// Every operand must parse as a positive market number before login. Assign and exclude use ids[0]
// because their rule admits exactly one operand. Any subcommand other than list, assign or exclude
// is remove.
int RunMarketsCommand(const MemberCommandLine& l, std::ostream& out, std::ostream& err) {
    std::vector<int> ids;
    for (const std::string& text : l.operands) {
        const auto id = member::MarketIdOf(text);
        if (!id || *id <= 0) {
            err << "MARKETID must be a market number, not '" << text << "'\n";
            return EXIT_USAGE;
        }
        ids.push_back(*id);
    }
    return RunAsMember(l.options, err, [&](net::TplSocket& socket, const MemberLogin& m) {
        if (l.subcommand == "list")
            return List(socket, m, l.options.common.json, out, err);
        if (l.subcommand == "assign")
            return Add(socket, m, MarketList::Assigned, ids[0], err);
        if (l.subcommand == "exclude")
            return Add(socket, m, MarketList::Excluded, ids[0], err);
        return Remove(socket, m, ids, err);
    });
}

} // namespace pelorin::cli
