/*
 * Answers search, category and client-report requests. A search parses its conditions and refuses
 * a denied keyword. It then streams matching listings as pages of rows joined by the record
 * separator, sending each page as soon as it fills. The none and end markers follow, and a plain
 * keyword search is then logged through a deferred write. Search logs and client reports are
 * written through context.Defer, and each prunes its own table by insert id.
 */
#include "server/search/Handlers.h"

#include "core/net/Protocol.h"
#include "server/core/ServerContext.h"
#include "server/search/Keywords.h"
#include "server/search/ResultRow.h"
#include "server/search/SearchConditions.h"
#include "server/search/SearchQuery.h"

#include <thread>

namespace pelorind {
namespace {

constexpr std::string_view kEnd = "_PLEND_";
constexpr std::string_view kNone = "_PLNONE_";
constexpr std::string_view kDenied = "DENYKEYWORD";
constexpr int kSearchLogKeep = 5000;

} // namespace

bool IsDeniedKeyword(Database& db, const std::string& keyword) {
    Statement& s = db.Cached("SELECT keyword FROM denied_keywords");
    bool denied = false;
    // Stops at the first deny-list word found in the keyword, matched at a character boundary and
    // ignoring ASCII case. Reset readies the shared cached statement for the next call.
    while (!denied && s.Step()) {
        denied = SubjectContainsAll(keyword, {s.Text(0)});
    }
    s.Reset();
    return denied;
}

void LogSearchedKeyword(Database& db, const std::string& keyword, std::int64_t now) {
    db.Cached("INSERT INTO search_log(keyword, searched_at) VALUES(?, ?)")
        .BindAll(keyword, now)
        .Run();
    const std::int64_t id = db.LastInsertId();
    // Every 500th insert drops rows more than 5000 ids back. At id 10000, ids up to 5000 go, so
    // the log holds between 5000 and 5499 recent ids.
    if (id % 500 == 0) {
        db.Cached("DELETE FROM search_log WHERE search_id <= ?").Bind(1, id - kSearchLogKeep).Run();
    }
}

void HandleSearch(const Request& request, ReplyWriter& writer, ServerContext& context) {
    HandleSearchSeeing(request, writer, context, {});
}

void HandleSearchSeeing(const Request& request, ReplyWriter& writer, ServerContext& context,
                        const std::function<void(const Listing&)>& seen) {
    SearchConditions conditions = ParseSearchConditions(request.fields);
    auto db = context.SearchDb();
    if (conditions.mode == SearchConditions::Mode::Keyword &&
        IsDeniedKeyword(*db, conditions.keyword)) {
        writer.Send(request.code, kDenied);
        return;
    }
    ResolveCategories(*db, conditions);
    const MemberFilter member = MemberFilterFor(*db, conditions.memberKey);
    const auto& config = context.Config();
    const std::int64_t now = context.Now();

    std::string page;
    int rowsInPage = 0;
    bool peerGone = false;
    // Sends the page only when it holds rows, and returns false once a send has failed so that the
    // search stops.
    auto flush = [&] {
        if (rowsInPage > 0 && !writer.Send(request.code, page)) {
            peerGone = true;
        }
        page.clear();
        rowsInPage = 0;
        // A long search gives way after each page: the threads waiting for a
        // core (a new request's first page, the readers of sent pages) run
        // first, so the first page of a search does not wait behind the last
        // pages of others. Without it, 8 clients on 2 cores saw their first
        // page after 10 ms instead of 1.5 ms.
        std::this_thread::yield();
        return !peerGone;
    };
    const std::size_t total = RunSearch(
        *db, conditions, now, member, static_cast<std::size_t>(context.CurrentLimits().maxResults),
        [&](const Listing& listing) {
            if (rowsInPage > 0) {
                page.push_back(pelorin::net::RECORD_SEP);
            }
            page += FormatResultRow(listing);
            if (seen) {
                seen(listing);
            }
            // With pageSize 50, rows 1 to 49 return true at once and the 50th sends the page. A
            // failed send ends RunSearch.
            return ++rowsInPage < config.pageSize || flush();
        });
    // The last, partly filled page goes out here. After a failed send nothing more is written.
    if (peerGone || !flush()) {
        return;
    }
    if (total == 0 && !writer.Send(request.code, kNone)) {
        return;
    }
    if (!writer.Send(request.code, kEnd)) {
        return;
    }
    // Logged only after the end marker went out, so a search cut short by the peer is not
    // recorded.
    if (conditions.mode == SearchConditions::Mode::Keyword && conditions.searchKind == 0) {
        context.Defer([keyword = conditions.keyword, now](Database& logDb) {
            LogSearchedKeyword(logDb, keyword, now);
        });
    }
}

void HandleCategories(const Request& request, ReplyWriter& writer, ServerContext& context) {
    auto db = context.Db();
    Statement& s =
        db->Cached("SELECT parent_id, category_id, name FROM categories ORDER BY position");
    std::string body;
    while (s.Step()) {
        if (!body.empty()) {
            body.push_back(pelorin::net::RECORD_SEP);
        }
        body += std::to_string(s.Int(0)) + pelorin::net::FIELD_SEP + std::to_string(s.Int(1)) +
                pelorin::net::FIELD_SEP + s.Text(2);
    }
    s.Reset();
    writer.Send(request.code, body);
}

void HandleClientReport(const Request& request, ReplyWriter&, ServerContext& context) {
    // The OS and client version are cut to 32 bytes. A report without fields records an empty OS.
    const std::string os = request.fields.empty() ? std::string() : request.fields[0].substr(0, 32);
    context.Defer([address = request.peerAddress, os, version = request.version.substr(0, 32),
                   now = context.Now()](Database& db) {
        db.Cached("INSERT INTO client_reports(address, os_version, client_version, reported_at) "
                  "VALUES(?, ?, ?, ?)")
            .BindAll(address, os, version, now)
            .Run();
        const std::int64_t id = db.LastInsertId();
        // Every 1000th report drops the reports more than 100000 ids back.
        if (id % 1000 == 0) {
            db.Cached("DELETE FROM client_reports WHERE report_id <= ?").Bind(1, id - 100000).Run();
        }
    });
}

} // namespace pelorind
