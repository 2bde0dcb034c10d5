/*
 * Takes one deciphered request from text to reply. ParseRequest splits off the version prefix, the
 * four-character code and the fields. DispatchCounted refuses the request for an unknown code, for
 * maintenance (a manual switch or the daily hour in UTC+9) or for a client below the minimum
 * version. Otherwise it runs the handler and turns exceptions into error replies. Dispatch wraps
 * this with timing and counts each request in the metrics by code and outcome; codes registered as
 * silent never get a reply, not even a refusal.
 */
#include "server/core/Dispatcher.h"

#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/core/EventLog.h"
#include "server/core/ServerContext.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <vector>

namespace pelorind {
namespace {

// Each dot-separated part must be digits that from_chars consumes whole: 1.0.1 gives {1, 0, 1},
// while an empty text, 1..2, 1. or 1.a gives nullopt.
std::optional<std::vector<long long>> VersionNumbers(std::string_view text) {
    std::vector<long long> numbers;
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        long long value = 0;
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) {
            return std::nullopt;
        }
        numbers.push_back(value);
        if (dot == std::string_view::npos) {
            return numbers;
        }
        start = dot + 1;
    }
}

} // namespace

std::optional<Request> ParseRequest(std::string_view plain, std::string peerAddress) {
    Request request;
    request.peerAddress = std::move(peerAddress);
    const std::size_t sep = plain.find(pelorin::net::PREFIX_SEP);
    std::string_view rest = plain;
    // Without the separator the whole payload is code and fields, and version stays empty.
    if (sep != std::string_view::npos) {
        request.version = std::string(plain.substr(0, sep));
        rest = plain.substr(sep + pelorin::net::PREFIX_SEP.size());
    }
    if (rest.size() < 4) {
        return std::nullopt;
    }
    request.code = std::string(rest.substr(0, 4));
    // Only uppercase ASCII letters and digits may form the code, e.g. SN00; anything else makes
    // the payload unparsable.
    for (char c : request.code) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) {
            return std::nullopt;
        }
    }
    rest.remove_prefix(4);
    // Nothing after the code means no fields; otherwise each separator starts a new field, so a
    // doubled or trailing separator yields an empty field.
    if (!rest.empty()) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = rest.find(pelorin::net::FIELD_SEP, start);
            request.fields.emplace_back(rest.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
    }
    return request;
}

int CompareVersions(std::string_view a, std::string_view b) {
    const auto x = VersionNumbers(a);
    const auto y = VersionNumbers(b);
    if (!x || !y) {
        // An unparsable text counts as older: with one side invalid the valid side is greater, and
        // two invalid sides compare equal.
        return (x ? 1 : 0) - (y ? 1 : 0);
    }
    const std::size_t n = std::max(x->size(), y->size());
    for (std::size_t i = 0; i < n; ++i) {
        // Missing parts count as 0, so 1.0 equals 1.0.0; 1.0.0.1506 against 1.0.1 is decided at
        // the third part, 0 < 1, giving -1.
        const long long p = i < x->size() ? (*x)[i] : 0;
        const long long q = i < y->size() ? (*y)[i] : 0;
        if (p != q) {
            return p < q ? -1 : 1;
        }
    }
    return 0;
}

Maintenance EffectiveMaintenance(Maintenance switched, int dailyHour, std::int64_t now) {
    // A switched maintenance wins over the daily hour; a negative hour means no daily maintenance.
    if (switched != Maintenance::Off || dailyHour < 0) {
        return switched;
    }
    const std::int64_t korean = now + 9 * 3600;
    // Adding 86400 after % keeps the hour non-negative for times before the epoch. Example: now
    // 72000 (20:00 UTC) plus 32400 is 104400, which is 18000 seconds into the day, hour 5.
    const std::int64_t hour = ((korean % 86400) + 86400) % 86400 / 3600;
    return hour == dailyHour ? Maintenance::Daily : Maintenance::Off;
}

std::string MaintenanceText(bool daily) {
    return daily
               ? pelorin::K("시스템 점검시간0 : 매일 새벽 5시부터 6시까지는 시스템 점검시간입니다.")
               : pelorin::K("시스템 점검시간1 : 시스템을 점검중입니다.");
}

std::string InvalidProtocolText() {
    return "INVALID_PROTOCOL";
}
std::string UnknownRequestText() {
    return "UNKNOWN_REQUEST";
}
std::string InternalErrorText() {
    return pelorin::K("요청을 처리하지 못했습니다.");
}

namespace {

// Dispatch without the counting; code and outcome say what became of the request.
void DispatchCounted(const HandlerRegistry& registry, ServerContext& context,
                     std::string_view plain, const std::string& peerAddress, ReplyWriter& writer,
                     std::string& code, std::string_view& outcome) {
    const std::optional<Request> request = ParseRequest(plain, peerAddress);
    if (!request) {
        // No code could be read, so silence cannot be checked and a placeholder code carries the
        // error.
        writer.SendError("????", UnknownRequestText());
        return;
    }
    const bool silent = registry.IsSilent(request->code);
    const Handler* handler = registry.Find(request->code);
    if (handler != nullptr)
        code = request->code;
    const Maintenance maintenance = EffectiveMaintenance(
        context.GetMaintenance(), context.Config().dailyMaintenanceHour, context.Now());
    std::string refusal;
    // The checks run in this order: unknown code, then maintenance, then client version; the first
    // that applies sets the refusal text.
    if (handler == nullptr) {
        refusal = UnknownRequestText();
    } else if (maintenance != Maintenance::Off) {
        refusal = MaintenanceText(maintenance == Maintenance::Daily);
    } else if (const std::string minimum = context.MinimumVersion();
               !minimum.empty() && CompareVersions(request->version, minimum) < 0) {
        refusal = InvalidProtocolText();
    }
    // An unknown code leaves outcome as unknown; only a known code is counted as refused.
    if (handler != nullptr && !refusal.empty())
        outcome = "refused";
    if (handler == nullptr || !refusal.empty()) {
        if (!silent) {
            writer.SendError(request->code, refusal);
        }
        return;
    }
    try {
        (*handler)(*request, writer, context);
        outcome = "ok";
    } catch (const RequestError& e) {
        outcome = "error";
        if (!silent) {
            writer.SendError(request->code, e.what());
        }
    } catch (const std::exception& e) {
        outcome = "failed";
        // The request's number in this process ties the line to the peer's
        // report; the request's fields (member ids, passwords) stay out.
        static std::atomic<std::uint64_t> failures{0};
        // The counter is atomic so concurrent failures get distinct numbers; the id is the node
        // id's first eight characters, a dash and the count.
        const std::string id = context.NodeId().substr(0, 8) + "-" + std::to_string(++failures);
        LogEvent(
            LogLevel::Error, "request_failed",
            {{"request", id}, {"code", request->code}, {"peer", peerAddress}, {"error", e.what()}});
        if (!silent) {
            writer.SendError(request->code, InternalErrorText());
        }
    }
}

} // namespace

void Dispatch(const HandlerRegistry& registry, ServerContext& context, std::string_view plain,
              const std::string& peerAddress, ReplyWriter& writer) {
    // Counted by the code a handler has: a client's made-up codes share one.
    const auto start = std::chrono::steady_clock::now();
    std::string code = "unknown";
    std::string_view outcome = "unknown";
    try {
        DispatchCounted(registry, context, plain, peerAddress, writer, code, outcome);
    } catch (...) {
        // The writer itself failed; the connection is gone.
        outcome = "failed";
    }
    // Seconds as a double, taken from the steady clock so wall-clock changes do not skew the
    // measure.
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    context.Metrics().Request(code, outcome, spent.count());
}

} // namespace pelorind
