/*
 * Serves the push route. Each POST is checked in this order: its bearer token, its per-token rate,
 * its body size and its line count. The lines are then read one by one and handed to the listing
 * intake, and the reply is one JSON line per non-blank body line. Control runs Handle, then
 * SplitLines, then Answer, then TakeInOrder. One PushHandler serves every request on the route, so
 * its request window and intake are shared across requests. Refusals and finished pushes are both
 * logged, with the token shown only by its pseudonym.
 */
#include "server/ingest/PushEndpoint.h"

#include "core/common/Cp949.h"
#include "server/core/EventLog.h"
#include "server/core/ServerContext.h"
#include "server/ingest/ListingIntake.h"
#include "server/ingest/MarketAccess.h"

#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace pelorind::ingest {
namespace {

using Json = nlohmann::json;

constexpr const char* kJsonLines = "application/x-ndjson";

void Fail(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(Json{{"error", reason}}.dump() + "\n", kJsonLines);
}

std::string BearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kScheme = "Bearer ";
    // Returns empty when the header is missing, is no longer than "Bearer ", or uses another
    // scheme spelling; the compare is case-sensitive, so "bearer x" yields no token.
    if (header.size() <= kScheme.size() || header.compare(0, kScheme.size(), kScheme) != 0) {
        return {};
    }
    return header.substr(kScheme.size());
}

// Reads the body up to the limit; false when it is longer.
bool ReadBody(const httplib::ContentReader& reader, std::size_t limit, std::string& body) {
    bool fits = true;
    reader([&](const char* data, std::size_t length) {
        // The size is checked before appending, so body never grows past limit, and returning
        // false stops the reader.
        if (body.size() + length > limit) {
            fits = false;
            return false;
        }
        body.append(data, length);
        return true;
    });
    return fits;
}

struct Line {
    std::size_t number = 0; // 1-based, counting every line of the body
    std::string_view text;
};

// Splits on '\n' and strips a trailing '\r' so CRLF bodies work. Lines of only spaces and tabs are
// dropped but still counted, so "a\r\n\n b" gives {1,"a"} and {3," b"}. The views point into body,
// which must outlive them.
std::vector<Line> SplitLines(std::string_view body) {
    std::vector<Line> lines;
    std::size_t number = 0;
    for (std::size_t start = 0; start < body.size();) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        std::string_view text = body.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        ++number;
        if (text.find_first_not_of(" \t") != std::string_view::npos) {
            lines.push_back({number, text});
        }
        start = end + 1;
    }
    return lines;
}

class PushHandler {
public:
    PushHandler(ServerContext& context, PushLimits limits)
        : context_(context), limits_(limits), window_(limits.requestsPerMinute), intake_(context) {}

    void Handle(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
        res.set_header("Cache-Control", "no-store");
        const std::string token = BearerToken(req);
        // The log names a token by its pseudonym only: it is the market's
        // password.
        const std::string tokenShown = token.empty() ? std::string() : Pseudonym(token);
        std::optional<PushingMarket> market;
        {
            // The block ends the database handle's lifetime right after the token lookup, before
            // the body is read.
            auto db = context_.Db();
            market = MarketForToken(*db, token);
        }
        const auto refuse = [&](int status, const std::string& reason) {
            LogEvent(LogLevel::Warning, "push_refused",
                     {{"peer", req.remote_addr},
                      {"token", tokenShown},
                      {"market", market ? std::to_string(market->id) : std::string()},
                      {"status", std::to_string(status)},
                      {"reason", reason}});
            Fail(res, status, reason);
        };
        if (!market) {
            res.set_header("WWW-Authenticate", "Bearer");
            refuse(401, token.empty() ? "a bearer token is needed" : "unknown or revoked token");
            return;
        }
        // The rate check comes before the body is read, so a throttled body is never buffered;
        // wait is the seconds until the token's window reopens.
        if (const std::int64_t wait = window_.Allow(token, context_.Now()); wait > 0) {
            res.set_header("Retry-After", std::to_string(wait));
            refuse(429, "more than " + std::to_string(limits_.requestsPerMinute) +
                            " requests in a minute");
            return;
        }
        std::string body;
        if (!ReadBody(reader, limits_.maxBodyBytes, body)) {
            // The reader was stopped partway, leaving the rest of the body unread on the
            // connection, so the connection is not kept for reuse.
            res.set_header("Connection", "close");
            refuse(413, "body longer than " + std::to_string(limits_.maxBodyBytes) + " bytes");
            return;
        }
        const std::vector<Line> lines = SplitLines(body);
        if (lines.size() > limits_.maxLines) {
            refuse(413, "more than " + std::to_string(limits_.maxLines) + " lines");
            return;
        }
        std::size_t refused = 0;
        res.set_content(Answer(*market, lines, refused), kJsonLines);
        LogEvent(LogLevel::Info, "pushed",
                 {{"peer", req.remote_addr},
                  {"token", tokenShown},
                  {"market", std::to_string(market->id)},
                  {"lines", std::to_string(lines.size())},
                  {"refused", std::to_string(refused)}});
    }

private:
    // The reply, one line per line of the body; refused counts the lines
    // that were not taken.
    std::string Answer(const PushingMarket& market, const std::vector<Line>& lines,
                       std::size_t& refused) {
        // replies holds one entry per kept line in body order; lines that read well are queued in
        // listings, and replyOf[k] names the reply the k-th listing fills.
        std::vector<Json> replies(lines.size());
        std::vector<PushedListing> listings;
        std::vector<std::size_t> replyOf; // listing -> its line's reply
        for (std::size_t i = 0; i < lines.size(); ++i) {
            replies[i] = {{"line", lines[i].number}};
            PushedLine read;
            if (lines[i].text.size() > limits_.maxLineBytes) {
                read.reason = "line longer than " + std::to_string(limits_.maxLineBytes) + " bytes";
            } else {
                read = ReadPushedLine(lines[i].text);
            }
            if (!read.listing) {
                ++refused;
                replies[i]["result"] = "refused";
                replies[i]["reason"] = read.reason;
                continue;
            }
            // The id is echoed in UTF-8, as the client sent it, so the client can match replies to
            // its records.
            replies[i]["id"] = pelorin::Cp949ToUtf8(read.listing->id);
            listings.push_back(std::move(*read.listing));
            replyOf.push_back(i);
        }
        // A market id twice in one body: the later line wins, as if sent
        // in two requests.
        const std::vector<IntakeResult> results = TakeInOrder(market, listings);
        // Results are paired with replyOf by position; a listing the intake refuses counts toward
        // refused like an unreadable line, and a listingId of 0 adds no listing field.
        for (std::size_t k = 0; k < results.size(); ++k) {
            Json& reply = replies[replyOf[k]];
            reply["result"] = OutcomeName(results[k].outcome);
            if (results[k].outcome == IntakeResult::Outcome::Refused) {
                ++refused;
                reply["reason"] = results[k].reason;
            } else if (results[k].listingId != 0) {
                reply["listing"] = results[k].listingId;
            }
        }
        std::string out;
        for (const Json& reply : replies) {
            // The replace handler substitutes invalid UTF-8 instead of throwing, so one bad text
            // cannot fail the whole reply.
            out += reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        }
        return out;
    }

    // Splits the listings into consecutive batches that never hold one id twice. When an id is
    // already queued, the batch so far is taken first: ids A, B, A, C give Take calls [A, B] then
    // [A, C]. The second A is therefore applied after the first, and the results are concatenated
    // in input order.
    std::vector<IntakeResult> TakeInOrder(const PushingMarket& market,
                                          const std::vector<PushedListing>& listings) {
        std::vector<IntakeResult> results;
        std::vector<PushedListing> batch;
        auto flush = [&] {
            if (batch.empty()) {
                return;
            }
            for (IntakeResult& r : intake_.Take(market, batch)) {
                results.push_back(std::move(r));
            }
            batch.clear();
        };
        for (const PushedListing& listing : listings) {
            for (const PushedListing& queued : batch) {
                if (queued.id == listing.id) {
                    flush();
                    break;
                }
            }
            batch.push_back(listing);
        }
        flush();
        return results;
    }

    ServerContext& context_;
    const PushLimits limits_;
    RequestWindow window_;
    ListingIntake intake_;
};

} // namespace

void AddPushRoute(httplib::Server& server, ServerContext& context, PushLimits limits) {
    // The shared_ptr lets every copy of the route lambda keep the one handler, with its window and
    // intake, alive as long as the route exists.
    auto handler = std::make_shared<PushHandler>(context, limits);
    server.Post("/ingest/v1/listings",
                [handler](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) {
                    // Any exception from storage or elsewhere becomes a logged 500 with a fixed
                    // message, so internal error text is never sent to the market.
                    try {
                        handler->Handle(req, res, reader);
                    } catch (const std::exception& e) {
                        LogEvent(LogLevel::Error, "push_failed", {{"error", e.what()}});
                        Fail(res, 500, "the listings could not be stored");
                    }
                });
}

} // namespace pelorind::ingest
