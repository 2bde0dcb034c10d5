#include "watch/WatchRows.h"

#include "core/net/Protocol.h"

#include <cstdio>
#include <ctime>

namespace pelorind::watch {

std::string FormatRegDate(std::int64_t unixSeconds) {
    const std::time_t korean = static_cast<std::time_t>(unixSeconds + 9 * 3600);
    std::tm parts{};
    gmtime_r(&korean, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string FormatWatchRowBody(const Listing& l) {
    const std::string fields[] = {std::to_string(l.id),
                                  std::to_string(l.marketId),
                                  l.marketName,
                                  l.subject,
                                  l.url,
                                  l.priceText,
                                  std::to_string(l.marketRank),
                                  std::to_string(l.isDonation),
                                  std::to_string(l.safeDealing),
                                  std::to_string(l.loginKind),
                                  std::to_string(l.prepaidPhone),
                                  l.cheatNumber,
                                  std::to_string(l.cheatCount),
                                  FormatRegDate(l.regTime)};
    std::string body;
    for (const auto& field : fields) {
        if (!body.empty()) {
            body += pelorin::net::FIELD_SEP;
        }
        body += field;
    }
    return body;
}

} // namespace pelorind::watch
