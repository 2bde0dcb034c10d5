// pelorin-cli watch: the member's saved searches (market watch) on the same
// core as the window: list, add, delete, and follow, the scan loop that
// prints every new hit once as it arrives.
#include "cli/CliParse.h"
#include "cli/Commands.h"
#include "cli/MemberSession.h"
#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/net/Exchange.h"
#include "core/net/TplSocket.h"
#include "core/watch/TplAlarmSearchThread.h"
#include "core/watch/WatchRequests.h"
#include "pelorin/version.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <map>
#include <ostream>

namespace pelorin::cli {

// The raw string starts with a newline, so the usage begins on its own line after the error that
// RunWatchCommand prints first.
std::string WatchUsageText() {
    return R"(
market watch (member options as above):
  pelorin-cli watch list                    groups and saved searches, with
                                            each one's alerts (every listing,
                                            price-drop percent; empty when the
                                            server does not tell)
  pelorin-cli watch add KEYWORD [search options] [--group NAME]
                    [--every-listing] [--price-drop PERCENT]
                                            keep a search (into a group); it
                                            alerts once per item, or on every
                                            listing, and again when the item's
                                            price falls by PERCENT (1-90)
  pelorin-cli watch delete WATCHID          drop a saved search
  pelorin-cli watch follow [--period SECONDS]
                                            scan every SECONDS (10) and print
                                            each new hit once, until interrupted
)";
}

namespace {

// Holds everything ParseWatchLine reads. periodSeconds keeps its default of 10 unless --period
// sets it.
struct WatchLine {
    MemberOptions member;
    std::string subcommand;
    std::vector<std::string> operands;
    std::vector<std::string> searchArgs; // add: the search options
    std::optional<std::string> group;    // --group (UTF-8)
    int periodSeconds = 10;
    bool everyListing = false;    // add: --every-listing
    std::optional<int> priceDrop; // add: --price-drop PERCENT
};

// add's and follow's own options: --group, --every-listing, --price-drop
// PERCENT; --period SECONDS.
void DescribeWatchOptions(CLI::App& command, WatchLine& l, const FailWith& fail) {
    // Options are registered per subcommand: only add registers --group, --every-listing and
    // --price-drop, and only follow registers --period.
    if (l.subcommand == "add") {
        AddTextOption(command, "--group", [&l](const std::string& v) { l.group = v; });
        command.add_flag("--every-listing", l.everyListing);
        AddTextOption(command, "--price-drop", [&l, fail](const std::string& v) {
            l.priceDrop = watch::ParseWatchInteger(v);
            // A text that ParseWatchInteger rejects and a value outside 1..90 both go to fail.
            if (!l.priceDrop || *l.priceDrop < 1 || *l.priceDrop > 90)
                fail("--price-drop needs a percent from 1 to 90");
        });
    } else if (l.subcommand == "follow") {
        AddTextOption(command, "--period", [&l, fail](const std::string& v) {
            const std::optional<int> seconds = watch::ParseWatchInteger(v);
            // Returning through fail leaves periodSeconds at its default. The upper bound is one
            // hour.
            if (!seconds || *seconds < 1 || *seconds > 3600)
                return fail("--period needs 1 to 3600 seconds");
            l.periodSeconds = *seconds;
        });
    }
}

std::string ParseWatchLine(const std::vector<std::string>& args, const char* envWebHost,
                           WatchLine& l) {
    l.member = DefaultMemberOptions(envWebHost);
    // args[0] is "watch", so the subcommand must be the second word. It is checked before any
    // option parsing.
    if (args.size() < 2 ||
        (args[1] != "list" && args[1] != "add" && args[1] != "delete" && args[1] != "follow"))
        return "watch needs one of list|add|delete|follow";
    l.subcommand = args[1];
    // The password check runs on the raw argument list before the parser is built, and its message
    // is returned ahead of any parse error.
    std::string error = PasswordArgumentError(args);
    if (!error.empty())
        return error;
    CLI::App command;
    // Both option describers report into the same error string. A non-empty result from
    // ParseArguments then replaces it.
    DescribeMemberOptions(command, l.member, KeepFirst(error));
    DescribeWatchOptions(command, l, KeepFirst(error));
    std::vector<std::string> rest;
    if (std::string parsed = ParseArguments(command, args, 2, rest); !parsed.empty())
        error = parsed;
    if (!error.empty())
        return error;
    // For add, every leftover word, including options the watch parser does not know, goes to
    // searchArgs, which RunAdd parses as a search command line. Other subcommands reject leftover
    // --words and keep the rest as operands.
    for (const std::string& a : rest) {
        if (l.subcommand == "add")
            l.searchArgs.push_back(a); // the keyword and the search options
        else if (a.starts_with("--"))
            return "unknown option '" + a + "' for watch " + l.subcommand;
        else
            l.operands.push_back(a);
    }
    if (l.subcommand == "delete" && l.operands.size() != 1)
        return "watch delete needs one WATCHID";
    if ((l.subcommand == "list" || l.subcommand == "follow") && !l.operands.empty())
        return "unexpected argument '" + l.operands[0] + "'";
    // The email is checked last, so problems with the arguments themselves are reported first.
    if (l.member.email.empty())
        return "watch " + l.subcommand + " needs --email E";
    return {};
}

std::string Utf8(std::string_view cp949) {
    return Cp949ToUtf8(cp949);
}

// FF00 and FL00 on the logged-in socket.
int LoadTree(net::TplSocket& socket, const MemberLogin& login, watch::WatchGroupsReply& groups,
             watch::WatchEntriesReply& entries, std::ostream& err) {
    // If the groups request fails in transport, the entries request is never sent. Replies that
    // arrive but carry ok false give EXIT_BAD_REPLY, naming the groups error when groups failed
    // and otherwise the entries error.
    if (!watch::LoadWatchGroups(socket, login.memberId, groups) ||
        !watch::LoadWatchEntries(socket, login.email, entries))
        return ReportSocketFailure(socket, err);
    if (!groups.ok || !entries.ok) {
        err << "pelorin-cli: the watch list could not be read ("
            << (groups.ok ? entries.error : groups.error) << ")\n";
        return EXIT_BAD_REPLY;
    }
    return EXIT_OK;
}

int RunList(net::TplSocket& socket, const MemberLogin& login, bool json, std::ostream& out,
            std::ostream& err) {
    watch::WatchGroupsReply groups;
    watch::WatchEntriesReply entries;
    if (const int status = LoadTree(socket, login, groups, entries, err); status != EXIT_OK)
        return status;
    // Group id "0" is preloaded with a fixed label. Any id without a matching group falls back to
    // that label, and a server group with id "0" overrides it.
    std::map<std::string, std::string> names{{"0", K("기타")}};
    for (const auto& g : groups.groups)
        names[g.GroupID] = g.Name;
    const auto groupName = [&](const std::string& id) {
        const auto it = names.find(id);
        return it == names.end() ? names["0"] : it->second;
    };
    if (!json)
        out << "watchId\tgroup\tkeyword\tcategory\tpriceFrom\tpriceTo\teveryListing\tpriceDrop\n";
    for (const auto& e : entries.entries) {
        const TplSearchInfo& i = e.Info;
        // The second-level category name is preferred; the first-level name is used when it is
        // empty.
        const std::string category = i.Category2Name.empty() ? i.Category1Name : i.Category2Name;
        // FA00; a server that does not know it leaves both empty (null).
        const std::optional<watch::WatchAlertSettings> alerts =
            watch::ReadWatchAlerts(socket, e.WatchID);
        // The none text depends on the format: JSON passes the null literal and TSV an empty
        // field.
        const auto every = [&](const char* none) -> std::string {
            return alerts ? (alerts->EveryListing ? "true" : "false") : none;
        };
        const auto drop = [&](const char* none) {
            return alerts ? std::to_string(alerts->PriceDropPercent) : std::string(none);
        };
        // Lines are built by hand. Texts go through JsonString, while watchId, order and the alert
        // values are written raw as numbers, true, false or null.
        if (json)
            out << "{\"watchId\":" << e.WatchID << ",\"groupId\":" << JsonString(i.WatchGroupID)
                << ",\"group\":" << JsonString(Utf8(groupName(i.WatchGroupID)))
                << ",\"keyword\":" << JsonString(Utf8(i.Keyword))
                << ",\"category\":" << JsonString(Utf8(category))
                << ",\"priceFrom\":" << JsonString(i.PriceFrom)
                << ",\"priceTo\":" << JsonString(i.PriceTo) << ",\"everyListing\":" << every("null")
                << ",\"priceDrop\":" << drop("null") << "}\n";
        else
            out << e.WatchID << '\t' << TsvField(Utf8(groupName(i.WatchGroupID))) << '\t'
                << TsvField(Utf8(i.Keyword)) << '\t' << TsvField(Utf8(category)) << '\t'
                << i.PriceFrom << '\t' << i.PriceTo << '\t' << every("") << '\t' << drop("")
                << '\n';
    }
    // In JSON mode the group objects follow all entry objects, one per line, and are told apart by
    // their groupId, order and name keys. TSV output lists no groups.
    if (json)
        for (const auto& g : groups.groups)
            out << "{\"groupId\":" << JsonString(g.GroupID) << ",\"order\":" << g.Order
                << ",\"name\":" << JsonString(Utf8(g.Name)) << "}\n";
    return EXIT_OK;
}

int RunAdd(const WatchLine& l, net::TplSocket& socket, const MemberLogin& login, std::ostream& out,
           std::ostream& err) {
    // Prefixing "search" lets the ordinary search parser read the add words as if they followed
    // pelorin-cli search. No web host comes from the environment here.
    std::vector<std::string> searchArgs{"search"};
    searchArgs.insert(searchArgs.end(), l.searchArgs.begin(), l.searchArgs.end());
    ParsedCommandLine parsed = ParseCommandLine(searchArgs, nullptr);
    if (!parsed.error.empty()) {
        err << "pelorin-cli: watch add: " << parsed.error << "\n";
        return EXIT_USAGE;
    }
    // json and the server settings come from the watch line's options, overriding whatever the
    // search parse set, and memberId comes from the login.
    CliOptions o = parsed.options;
    o.json = l.member.common.json;
    o.webHost = l.member.common.webHost;
    o.serverHost = l.member.common.serverHost;
    o.serverPort = l.member.common.serverPort;
    o.memberId = login.memberId;
    TplSearchInfo info;
    std::string server;
    if (const int status = PrepareSearch(o, info, server, err); status != EXIT_OK)
        return status;
    // Search kinds whose code starts with '3' or '4' are refused before any watch request is sent.
    if (!info.SearchKind.empty() && (info.SearchKind[0] == '3' || info.SearchKind[0] == '4')) {
        err << "pelorin-cli: donation items and fraud-report lookups cannot be watched\n";
        return EXIT_USAGE;
    }
    watch::WatchGroupsReply groups;
    watch::WatchEntriesReply entries;
    // The tree is loaded again, so the duplicate check sees the server's current entries.
    if (const int status = LoadTree(socket, login, groups, entries, err); status != EXIT_OK)
        return status;
    watch::TplAlarmSearchList list;
    for (const auto& e : entries.entries)
        list.AddWatch(e.Info);
    // A non-negative result means an entry with the same search already exists, and nothing is
    // registered.
    if (watch::FindSameWatch(list, info) >= 0) {
        SayLine(err, K("이미 등록되어 있는 물품입니다."));
        return EXIT_REFUSED;
    }
    std::string groupId;
    if (l.group) {
        // The last group with a matching name wins. With no match, the add stops before anything
        // is registered.
        for (const auto& g : groups.groups)
            if (g.Name == K(*l.group))
                groupId = g.GroupID;
        if (groupId.empty()) {
            err << "pelorin-cli: no watch group named '" << *l.group << "'\n";
            return EXIT_USAGE;
        }
    }
    const std::optional<int> id =
        watch::RegisterWatch(socket, watch::WatchRegistrationInfo(info, login.email));
    // With no id, a socket error code or text counts as a transport failure; otherwise the server
    // answered without an id.
    if (!id)
        return socket.ErrorCode != 0 || !socket.ErrorText.empty()
                   ? ReportSocketFailure(socket, err)
                   : (err << "pelorin-cli: the server's answer was no watch id\n", EXIT_BAD_REPLY);
    // The watch is registered first and moved afterwards. If the move fails or gets a reply other
    // than "0", the watch stays but the command returns EXIT_REFUSED.
    if (!groupId.empty()) {
        std::string reply;
        if (!watch::ExchangeGroupChange(socket, watch::ENTRY_MOVE, std::to_string(*id), groupId,
                                        "_", "0", reply))
            return ReportSocketFailure(socket, err);
        if (reply != "0") {
            err << "pelorin-cli: watch " << *id << " was kept but not moved into its group\n";
            return EXIT_REFUSED;
        }
    }
    // Alerts are sent only when asked for, with a price drop of 0 when --price-drop is absent. A
    // refusal still leaves the watch registered.
    if ((l.everyListing || l.priceDrop) &&
        !watch::SetWatchAlerts(socket, *id, l.everyListing, l.priceDrop.value_or(0))) {
        err << "pelorin-cli: watch " << *id
            << " was kept, alerting once per item: the server took no alert settings\n";
        return EXIT_REFUSED;
    }
    if (l.member.common.json)
        out << "{\"watchId\":" << *id << ",\"keyword\":" << JsonString(Utf8(info.Keyword)) << "}\n";
    else
        out << *id << '\t' << TsvField(Utf8(info.Keyword)) << '\n';
    return EXIT_OK;
}

int RunDelete(const WatchLine& l, net::TplSocket& socket, std::ostream& out, std::ostream& err) {
    // ParseWatchLine guarantees exactly one operand for delete.
    const std::optional<int> id = watch::ParseWatchInteger(l.operands[0]);
    if (!id) {
        err << "pelorin-cli: WATCHID must be a number\n";
        return EXIT_USAGE;
    }
    if (!watch::DeleteWatchEntry(socket, *id)) {
        // As in RunAdd, a socket error separates a transport failure from a refusal by the server.
        if (socket.ErrorCode != 0 || !socket.ErrorText.empty())
            return ReportSocketFailure(socket, err);
        err << "pelorin-cli: watch " << *id << " was not deleted\n";
        return EXIT_REFUSED;
    }
    out << (l.member.common.json ? "{\"deleted\":" + std::to_string(*id) + "}"
                                 : "deleted " + std::to_string(*id))
        << '\n';
    return EXIT_OK;
}

// Set only by the signal handler, read by the watchdog timer and Scan, and reset by RunFollow
// before each run.
std::atomic<bool> Interrupted{false};

// The handler only stores the flag and leaves quitting to the event loop, which the watchdog
// polls.
extern "C" void OnInterrupt(int) {
    Interrupted = true;
}

// The scan loop: one worker at a time, the next one a period after the
// last ended; every decoded row is printed once, as it is decoded.
class FollowOwner : public watch::WatchOwner {
public:
    // Setup.Link is read in the constructor body, so Thread is already constructed even though it
    // is declared last.
    FollowOwner(std::shared_ptr<watch::TplAlarmSearchList> list, watch::WatchWorkerSetup setup,
                int periodMs, bool json, std::ostream& out, std::ostream& err)
        : List(std::move(list)), Setup(std::move(setup)), PeriodMs(periodMs), Json(json), Out(out),
          Err(err) {
        Setup.List = List;
        Setup.Link = Thread.Link();
        Setup.Owner = this;
    }

    // The handlers are installed before the first scan. The 100 ms watchdog turns the flag into a
    // quit from inside the event loop. After exec returns, the default handlers come back, and the
    // result is EXIT_OK either way.
    int Run() {
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (Interrupted)
                QCoreApplication::quit();
        });
        watchdog.start(100);
        Scan();
        QCoreApplication::exec();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        return EXIT_OK;
    }

    // Only rows firstRow through firstRow + added - 1 of the shared table are new, so each hit is
    // printed once. Example: firstRow 40 with added 3 prints rows 40, 41 and 42.
    void WMWatchResults(int) override {
        const watch::WatchDecodeResult& r = List->LastDecode;
        const ResultTable& table = *List->Results;
        std::vector<ResultTable::Row> rows;
        for (std::size_t i = 0; i < r.added; ++i)
            rows.push_back(static_cast<ResultTable::Row>(r.firstRow + i));
        // Clusters are fetched only in JSON mode and only when there are rows, over a new
        // connection to the worker's server.
        const auto clusters = Json && !rows.empty()
                                  ? FetchRowClusters(Setup.Endpoint.ServerAddress, table, rows)
                                  : search::ListingClusters{};
        for (const auto row : rows) {
            // The row's PageNo value is used as the watch id to find its entry; without an entry
            // the name is empty.
            const int id = table.PageNo(row);
            const watch::TplAlarmSearch* entry = List->FindWatch(id);
            const std::string name = entry ? Utf8(entry->Info.Keyword) : std::string();
            // substr(1) drops the row object's opening brace, so watch and watchId lead the same
            // object.
            if (Json)
                Out << "{\"watch\":" << JsonString(name) << ",\"watchId\":" << id << ","
                    << FormatRowJson(table, row, FindRowCluster(clusters, table, row)).substr(1)
                    << '\n';
            else
                Out << TsvField(name) << '\t' << FormatRowTsv(table, row) << '\n';
        }
        Out.flush();
        // A reply that stops early still prints the rows decoded before the bad record; badRecord
        // + 1 reports a one-based position.
        if (!r.ok)
            Err << "pelorin-cli: a scan reply stopped at record " << r.badRecord + 1 << " ("
                << r.error << "); the rows before it are shown\n";
    }
    void RaiseWatchAlarm(int) override {}
    // The next scan is scheduled only after a worker finishes, so scans never overlap and the
    // period counts from the end of a scan.
    void NotifyWatchFinished(bool) override {
        QTimer::singleShot(PeriodMs, [this] { Scan(); });
    }

private:
    // Once interrupted, no new scan is scheduled. A worker that fails to start is retried one
    // period later instead of ending the loop.
    void Scan() {
        if (Interrupted)
            return;
        if (!watch::StartWatchWorker(Setup))
            QTimer::singleShot(PeriodMs, [this] { Scan(); });
    }

    std::shared_ptr<watch::TplAlarmSearchList> List;
    watch::WatchWorkerSetup Setup;
    const int PeriodMs;
    const bool Json;
    std::ostream& Out;
    std::ostream& Err;
    OwnerThread Thread; // last: detaches the workers first
};

int RunFollow(const WatchLine& l, net::TplSocket& socket, const MemberLogin& login,
              std::ostream& out, std::ostream& err) {
    watch::WatchGroupsReply groups;
    watch::WatchEntriesReply entries;
    if (const int status = LoadTree(socket, login, groups, entries, err); status != EXIT_OK)
        return status;
    auto list = std::make_shared<watch::TplAlarmSearchList>();
    // Each local entry gets the server's WatchID, so FindWatch can map results back to it.
    for (const auto& e : entries.entries)
        list->WatchAt(list->AddWatch(e.Info))->WatchID = e.WatchID;
    // The client report is sent before the empty check, so it goes out even when there is nothing
    // to follow.
    net::SendClientReport(socket, OsVersionText());
    if (list->WatchCount() == 0) {
        err << "pelorin-cli: no saved searches to follow (add one with watch add)\n";
        return EXIT_REFUSED;
    }
    watch::WatchWorkerSetup setup;
    setup.EntryIndex = -1;
    setup.MemberKey = login.email;
    setup.Endpoint = {login.server, socket.VersionPrefix};
    setup.OsVersionText = OsVersionText();
    // Resetting the flag keeps an earlier interrupt in the same process from ending this follow at
    // once.
    Interrupted = false;
    // The default of 10 seconds becomes 10000 ms.
    FollowOwner owner(list, setup, l.periodSeconds * 1000, l.member.common.json, out, err);
    return owner.Run();
}

} // namespace

int RunWatchCommand(const std::vector<std::string>& args, const char* envWebHost, std::ostream& out,
                    std::ostream& err) {
    WatchLine l;
    if (const std::string error = ParseWatchLine(args, envWebHost, l); !error.empty()) {
        err << "pelorin-cli: " << error << "\n" << WatchUsageText();
        return EXIT_USAGE;
    }
    // One logged-in socket is handed to whichever subcommand runs.
    net::TplSocket socket(PELORIN_VERSION);
    MemberLogin login;
    if (const int status = LoginMember(l.member, socket, login, err); status != EXIT_OK)
        return status;
    if (l.subcommand == "list")
        return RunList(socket, login, l.member.common.json, out, err);
    if (l.subcommand == "add")
        return RunAdd(l, socket, login, out, err);
    if (l.subcommand == "delete")
        return RunDelete(l, socket, out, err);
    // ParseWatchLine accepts only four subcommands, so anything reaching this point is follow.
    return RunFollow(l, socket, login, out, err);
}

} // namespace pelorin::cli
