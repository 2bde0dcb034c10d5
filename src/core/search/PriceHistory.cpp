/*
 * Fetches one listing's price history with an FC00 cluster request and turns it into display text.
 * FetchPriceHistory on a socket does the request, and the server overload opens its own connection
 * first. StartPriceHistoryFetch runs that overload on a worker and hands the reply to deliver
 * through the link. PricePoints, HistoryTime and PriceChangeText then shape a found cluster into
 * dated lines with signed changes and percents.
 */
#include "core/search/PriceHistory.h"

#include "core/net/TplSocket.h"

#include <chrono>
#include <cstdio>

namespace pelorin::search {
namespace {

// What pelorind answers for a request code it has no handler for.
constexpr std::string_view kUnknownRequest = "UNKNOWN_REQUEST";
// Times before this (2000-01-01) are no sighting of a second-hand market.
constexpr std::int64_t kEarliest = 946'684'800;
// Nine hours, added to Unix seconds before they are split into date and time, so the fields come
// out in Korean time.
constexpr std::int64_t kKoreanOffset = 9 * 3600;
// Changes of this size in won or more get no percent; below it, change * 1000 stays inside a
// 64-bit integer.
constexpr std::int64_t kNoPercentBeyond = 1'000'000'000'000'000;

} // namespace

PriceHistoryReply FetchPriceHistory(net::TplSocket& socket, std::int64_t linkId) {
    PriceHistoryReply reply;
    ListingClusters found;
    if (!FetchClusterFacts(socket, {linkId}, found)) {
        reply.ErrorCode = socket.ErrorCode;
        reply.Error = socket.ErrorText;
        // Only this exact error text counts as Unsupported; any other text, including an empty
        // one, is a failure.
        reply.Outcome = socket.ErrorText == kUnknownRequest ? HistoryOutcome::Unsupported
                                                            : HistoryOutcome::Failed;
        if (reply.Outcome == HistoryOutcome::Failed && reply.Error.empty())
            reply.Error = "the server's answer was no cluster record";
        return reply;
    }
    // A successful request may still hold no cluster for linkId, which is reported as NotInCluster
    // with an empty Cluster.
    const auto it = found.find(linkId);
    if (it == found.end()) {
        reply.Outcome = HistoryOutcome::NotInCluster;
        return reply;
    }
    reply.Outcome = HistoryOutcome::Found;
    reply.Cluster = std::move(it->second);
    return reply;
}

PriceHistoryReply FetchPriceHistory(const std::string& server, const std::string& clientVersion,
                                    std::int64_t linkId) {
    net::TplSocket socket(clientVersion);
    if (!socket.Connect(server, net::kConnectTimeoutMs, net::kShortReadTimeoutMs)) {
        PriceHistoryReply reply;
        reply.ErrorCode = socket.ErrorCode;
        reply.Error = socket.ErrorText;
        return reply;
    }
    return FetchPriceHistory(socket, linkId);
}

bool StartPriceHistoryFetch(const std::string& server, const std::string& clientVersion,
                            std::int64_t linkId, std::shared_ptr<HandOverLink> link,
                            std::function<void(PriceHistoryReply)> deliver) {
    return StartWorker(
        [server, clientVersion, linkId, link = std::move(link), deliver = std::move(deliver)] {
            PriceHistoryReply reply = FetchPriceHistory(server, clientVersion, linkId);
            link->Run([&] { deliver(std::move(reply)); });
        });
}

std::vector<PricePoint> PricePoints(const ListingCluster& cluster) {
    std::vector<std::pair<std::int64_t, std::int64_t>> history = cluster.History;
    if (history.empty())
        history.emplace_back(cluster.FirstSeen, cluster.Price);
    std::vector<PricePoint> points;
    for (const auto& [at, price] : history) {
        // Skipped points take no part in Change: each change is against the last point kept, so
        // prices 100, 0, 150 give changes 0 and +50.
        if (at < kEarliest || price <= 0)
            continue;
        const std::int64_t change = points.empty() ? 0 : price - points.back().Price;
        points.push_back({at, price, change});
    }
    return points;
}

std::string HistoryTime(std::int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds korean{seconds{unixSeconds + kKoreanOffset}};
    const sys_days day = floor<days>(korean);
    const year_month_day date{day};
    const hh_mm_ss time{korean - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

std::string PriceChangeText(std::int64_t change, std::int64_t before) {
    if (change == 0)
        return {};
    std::string text = (change > 0 ? "+" : "") + WonText(change);
    // A nonsense price far beyond any listing's gets no percent (and no overflow).
    if (before > 0 && change > -kNoPercentBeyond && change < kNoPercentBeyond) {
        // Tenths of a percent, rounded half away from zero.
        const std::int64_t tenths = (change * 1000 + (change > 0 ? before : -before) / 2) / before;
        const std::int64_t whole = (tenths < 0 ? -tenths : tenths);
        char percent[48];
        std::snprintf(percent, sizeof percent, " (%s%lld.%lld%%)", change > 0 ? "+" : "-",
                      static_cast<long long>(whole / 10), static_cast<long long>(whole % 10));
        text += percent;
    }
    return text;
}

} // namespace pelorin::search
