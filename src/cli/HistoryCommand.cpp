// pelorin-cli history: the prices a listing's item was seen at, on the same
// core function as the window's "가격 이력" dialog.
#include "cli/Commands.h"
#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/search/PriceHistory.h"
#include "pelorin/version.h"

#include <ostream>

namespace pelorin::cli {

// Resolves the server address and asks for the listing's price history. Each outcome other than
// Found returns its own exit status; Found prints either one JSON line or a tab-separated table.
int RunHistoryCommand(const CliOptions& o, std::ostream& out, std::ostream& err) {
    std::string server;
    if (!ResolveServer(o, server, err))
        return EXIT_NO_SERVER_ADDRESS;
    const search::PriceHistoryReply reply =
        search::FetchPriceHistory(server, PELORIN_VERSION, o.listingId);
    switch (reply.Outcome) {
    case search::HistoryOutcome::Found:
        break;
    case search::HistoryOutcome::NotInCluster:
        err << "pelorin-cli: listing " << o.listingId << " has no price history\n";
        return EXIT_NO_HISTORY;
    case search::HistoryOutcome::Unsupported:
        err << "pelorin-cli: the server does not tell price histories\n";
        return EXIT_NOT_SUPPORTED;
    // Shows "no answer" when the reply carries no error text, and appends the code only when it is
    // nonzero.
    case search::HistoryOutcome::Failed:
        err << "pelorin-cli: the price history could not be read: "
            << FailureLine(reply.Error.empty() ? "no answer" : reply.Error);
        if (reply.ErrorCode != 0)
            err << " (" << reply.ErrorCode << ")";
        err << "\n";
        return EXIT_CONNECTION_FAILED;
    }
    if (o.json) {
        out << FormatHistoryJson(o.listingId, reply.Cluster) << '\n';
        return EXIT_OK;
    }
    // Each row gives the point's time twice: HistoryTime's rendering under date and the raw At
    // value under time.
    out << "date\ttime\tprice\tchange\n";
    for (const search::PricePoint& p : search::PricePoints(reply.Cluster))
        out << search::HistoryTime(p.At) << '\t' << p.At << '\t' << p.Price << '\t' << p.Change
            << '\n';
    return EXIT_OK;
}

} // namespace pelorin::cli
