/*
 * Runs the search and categories commands against the server. The address comes from --server or
 * the web host's /plupdate/server.txt, and the category tree is loaded on a TplSocket.
 * PrepareSearch builds the search conditions from the options and that tree. RunSearchCommand
 * hands them to CliSearchOwner, which starts the search worker, spins the Qt event loop and prints
 * each page as WMSearchProgress reports it, until a negative progress ends the loop. Each failure
 * is told on standard error and mapped to an ExitStatus.
 */
#include "cli/Commands.h"

#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/common/Text.h"
#include "core/net/TplSocket.h"
#include "core/search/Categories.h"
#include "core/search/Keyword.h"
#include "core/search/TplNormalSearch.h"
#include "pelorin/version.h"

#include <QCoreApplication>
#include <ostream>

namespace pelorin::cli {

namespace {

constexpr std::string_view kNoServerText =
    "펠로리 서버와 연결할 수 없습니다.\r\r(방화벽 환경이거나 펠로리 서버를 점검중입니다.)\r\r"
    "불편을 끼쳐드려 죄송합니다.";
constexpr std::string_view kCategoryFailText = "카테고리를 불러오는데 실패하였습니다.";

void Say(std::ostream& err, std::string_view cp949) {
    err << FailureLine(cp949) << "\n";
}

// The server address, then its category tree on the given socket (left
// connected); the exit code of the first failure, told on err, else EXIT_OK.
int LoadServerCategories(const CliOptions& o, net::TplSocket& socket, std::string& server,
                         search::CategoryTable& table, std::ostream& err) {
    if (!ResolveServer(o, server, err))
        return EXIT_NO_SERVER_ADDRESS;
    // An ErrorCode of 0 means the exchange worked but the reply was no tree, so the category
    // message is shown; any other code uses the window's message for that code.
    if (!search::LoadCategories(socket, server, OsVersionText(), table)) {
        Say(err,
            socket.ErrorCode == 0 ? K(kCategoryFailText) : ServerErrorMessage(socket.ErrorCode));
        return CategoriesExitStatus(socket.ErrorCode);
    }
    return EXIT_OK;
}

// The owner of the one search job: prints each page as it arrives and ends
// the event loop with the run.
class CliSearchOwner : public search::SearchOwner {
public:
    CliSearchOwner(bool json, std::ostream& out, std::ostream& err)
        : json_(json), out_(out), err_(err) {}

    // Run must come before Finish, which reads job_; it returns once the event loop has been
    // exited, or at once when the worker could not start.
    void Run(const TplSearchInfo& info, const std::string& server) {
        server_ = server;
        job_ = std::make_shared<search::TplNormalSearch>(this, thread_.Link(), info, 1);
        // JSON rows keep RegDate's date and time as sent; the tab-separated
        // lines show the date as the window does.
        if (json_)
            job_->Results.RegDateBytes =
                kResultFields[static_cast<std::size_t>(ResultField::RegDate)].maxBytes;
        // The header is written before the worker starts, so in tab-separated mode it appears even
        // when the start fails.
        if (!json_)
            out_ << TsvHeader() << "\n";
        if (!search::StartSearchWorker(job_, {server, PELORIN_VERSION})) {
            Say(err_, K("서버에 연결할 수 없습니다"));
            // The event loop is never entered here; Finish maps PROGRESS_FAILED to
            // EXIT_SEARCH_STOPPED.
            progress_ = search::PROGRESS_FAILED;
            return;
        }
        // Blocks until WMSearchProgress receives a negative progress and calls exit.
        QCoreApplication::exec();
    }

    void WMSearchProgress(int, int progress) override {
        const ResultTable& t = job_->Results;
        // progress above 0 is a page with rows, 0 an empty page, and a negative value the end code
        // of the run.
        if (progress > 0) {
            // Only the rows carrying the current page number are printed, sorted by RegDate then
            // LinkID descending, so earlier pages are not printed again.
            auto rows = t.RowsWithPageNo(job_->PageCounter());
            t.SortRows(rows, ResultSort::RegDateThenLinkIdDesc);
            // Only JSON rows carry cluster fields, so the clusters are fetched per page in that
            // mode alone.
            const auto clusters =
                json_ ? FetchRowClusters(server_, t, rows) : search::ListingClusters{};
            for (const auto row : rows)
                out_ << (json_ ? FormatRowJson(t, row, FindRowCluster(clusters, t, row))
                               : FormatRowTsv(t, row))
                     << "\n";
            // Flushed per page so a reader sees rows while the search is still running.
            out_.flush();
            err_ << "page " << progress << ": " << rows.size() << " rows, " << t.Count()
                 << " in all\n";
            // BadPages is compared with the last count reported, so the warning comes once per
            // rise: 0 to 1 warns, staying at 1 does not, 1 to 3 warns once.
            if (job_->BadPages > reportedBadPages_) {
                reportedBadPages_ = job_->BadPages;
                err_ << "warning: a row could not be read (" << job_->LastDecodeError
                     << "); the rows before it were kept\n";
            }
        } else if (progress == 0) {
            err_ << "page " << job_->PageCounter() << ": empty\n";
        } else {
            progress_ = progress;
            QCoreApplication::exit(0);
        }
    }

    int Finish() {
        const std::size_t count = search::CountResults(*job_);
        const search::SearchEnd end = search::DescribeSearchEnd(progress_, count);
        switch (progress_) {
        case search::PROGRESS_END:
            Say(err_, end.stateText);
            return EXIT_OK;
        case search::PROGRESS_FAILED:
            Say(err_, end.stateText);
            return EXIT_SEARCH_STOPPED;
        case search::PROGRESS_MAINTENANCE:
        case search::PROGRESS_DAILY_MAINTENANCE:
            Say(err_, end.message);
            return EXIT_MAINTENANCE;
        default:
            // The window only drops the running mark; say why here.
            Say(err_, ServerErrorMessage(progress_));
            return EXIT_CONNECTION_FAILED;
        }
    }

private:
    bool json_;
    std::ostream& out_;
    std::ostream& err_;
    std::shared_ptr<search::TplNormalSearch> job_;
    std::string server_;
    // Starts as PROGRESS_FAILED, so a run that never stores an end code reads as stopped.
    int progress_ = search::PROGRESS_FAILED;
    int reportedBadPages_ = 0;
    OwnerThread thread_; // last: detached first
};

} // namespace

bool ResolveServer(const CliOptions& o, std::string& server, std::ostream& err) {
    // The port setting is written before the host is looked up, so --server-port also applies to
    // the address from server.txt.
    if (o.serverPort)
        WriteSettingInteger("ServerPort", *o.serverPort);
    if (o.serverHost) {
        server = *o.serverHost;
        return true;
    }
    net::TplSocket http(PELORIN_VERSION);
    std::string body;
    // If the fetch fails, server stays as passed in; a body of only whitespace trims to empty and
    // fails the same way.
    if (http.HttpGet(o.webHost + "/plupdate/server.txt", body, net::kConnectTimeoutMs,
                     net::kShortReadTimeoutMs))
        server = std::string(Trim(body)); // a trailing line break is not part of the host
    if (server.empty()) {
        err << FailureLine(K(kNoServerText)) << " (" << o.webHost << "/plupdate/server.txt: "
            << (http.ErrorText.empty() ? "empty" : FailureLine(http.ErrorText)) << ")\n";
        return false;
    }
    return true;
}

int CategoriesExitStatus(int errorCode) {
    switch (errorCode) {
    case 0:
        return EXIT_CATEGORIES_FAILED; // the reply was no category tree
    case search::PROGRESS_MAINTENANCE:
    case search::PROGRESS_DAILY_MAINTENANCE:
        return EXIT_MAINTENANCE;
    default:
        return EXIT_CONNECTION_FAILED;
    }
}

std::string ServerErrorMessage(int code) {
    // The tail is added only to the connection message and the default: code 10054 gives the
    // connection message plus "[tID] 10054", an unlisted code such as 7 the delay message plus
    // "[tID] 7", and the other four messages have none.
    const std::string tail = "[tID] " + std::to_string(code);
    switch (code) {
    case 10038:
    case 10051:
    case 10053:
    case 10054:
    case 10061:
    case 10065:
    case -111:
    case -211:
    case -311:
    case -511:
        return K("펠로리 서버에 접속할 수 없습니다.\r\r잠시 후 다시 이용해 주시기 바랍니다.\r\r"
                 "불편을 끼쳐드려 죄송합니다.\r\r") +
               tail;
    case -99:
        return K("매일 새벽 5시부터 6시까지는\r\r펠로리 시스템 점검시간입니다.\r\r"
                 "불편을 끼쳐드려 죄송합니다.");
    case -98:
        return K("펠로리 시스템을 점검중입니다.\r\r잠시 후 다시 이용해 주시기 바랍니다.\r\r"
                 "불편을 끼쳐드려 죄송합니다.");
    case -4:
        return K("더 이상 지원되지 않는 프로토콜입니다..\r\r환경설정에서 스마트업데이트를 "
                 "해주시기 바랍니다.\r\r불편을 끼쳐드려 죄송합니다.");
    case -2:
        return K("현재 베타서비스 기간에는\r\r특수문자(들)의 검색이 지원되지 않습니다.\r\r"
                 "불편을 끼쳐드려 죄송합니다.");
    default:
        return K("데이터 처리가 지연되고 있습니다.\r\r잠시 후 다시 이용해 주시기 바랍니다.\r\r"
                 "불편을 끼쳐드려 죄송합니다.\r\r") +
               tail;
    }
}

int RunCategoriesCommand(const CliOptions& o, std::ostream& out, std::ostream& err) {
    std::string server;
    net::TplSocket socket(PELORIN_VERSION);
    search::CategoryTable table;
    if (const int code = LoadServerCategories(o, socket, server, table, err); code != EXIT_OK)
        return code;
    out << FormatCategoryTree(table, o.json);
    return EXIT_OK;
}

int PrepareSearch(const CliOptions& o, TplSearchInfo& info, std::string& server,
                  std::ostream& err) {
    // The keyword is checked before any network traffic, so a refused keyword costs no connection.
    const search::KeywordCheck check = search::CheckKeyword(K(o.keyword), false);
    if (check.result != search::KeywordResult::Search) {
        Say(err, check.message);
        return EXIT_KEYWORD_REFUSED;
    }
    // The categories are loaded before every search, as the window does.
    net::TplSocket socket(PELORIN_VERSION);
    search::CategoryTable table;
    if (const int code = LoadServerCategories(o, socket, server, table, err); code != EXIT_OK)
        return code;
    search::CategoryModel categories;
    categories.SetTable(std::move(table));
    if (o.category1) {
        // A TopIndex below 0 after selecting means no top-level entry has that value; without
        // --category1 the model keeps whatever selection SetTable left.
        categories.SelectTopValue(*o.category1);
        if (categories.TopIndex() < 0) {
            err << "no top-level category " << *o.category1 << "\n";
            return EXIT_USAGE;
        }
    }
    if (o.category2) {
        // The child is looked up under the top category selected just above.
        categories.SelectChildValue(*o.category2);
        if (categories.ChildIndex() < 0) {
            err << "no category " << *o.category2 << " under " << categories.TopValue() << "\n";
            return EXIT_USAGE;
        }
    }

    search::SearchControls c;
    c.memberId = o.memberId;
    c.assignedMarket = o.assignedOnly;
    c.category1Id = categories.TopValue();
    c.category1Name = categories.TopText();
    c.category2Id = categories.ChildValue();
    c.category2Name = categories.ChildText();
    c.priceFrom = o.priceFrom;
    c.priceTo = o.priceTo;
    c.priceStated = o.priceStated;
    c.keyword = check.keyword;
    c.detailIndex = o.detail;
    // The keyword check can force the cheat condition to 1 over the --cheat value.
    if (check.forceTheCheat)
        c.detailIndex[search::DC_CHEAT] = 1;
    info = search::CollectSearchInfo(c, check.searchKind);
    return EXIT_OK;
}

int RunSearchCommand(const CliOptions& o, std::ostream& out, std::ostream& err) {
    TplSearchInfo info;
    std::string server;
    // The category socket lives only inside PrepareSearch; the search itself connects through the
    // worker.
    if (const int code = PrepareSearch(o, info, server, err); code != EXIT_OK)
        return code;
    CliSearchOwner owner(o.json, out, err);
    owner.Run(info, server);
    return owner.Finish();
}

} // namespace pelorin::cli
