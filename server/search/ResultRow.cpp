#include "server/search/ResultRow.h"

#include "core/common/Cp949.h"
#include "core/net/Protocol.h"

#include <chrono>
#include <cstdio>

namespace pelorind {
namespace {

std::string Field(std::string_view text, std::size_t maxBytes) {
    std::string out(pelorin::Cp949Truncate(text, maxBytes));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' '; // separators and control bytes never reach the wire inside a field
        }
    }
    return out;
}

} // namespace

std::string FormatRegDate(std::int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds t{seconds{unixSeconds + 9 * 3600}};
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()));
    return buffer;
}

std::vector<std::string> ResultRowFields(const Listing& l) {
    return {
        Field(std::to_string(l.id), 20),
        Field(std::to_string(l.marketId), 4),
        Field(l.marketName, 50),
        Field(l.subject, 100),
        Field(l.url, 500),
        Field(l.priceText, 20),
        std::to_string(l.marketRank),
        std::to_string(l.isDonation),
        std::to_string(l.safeDealing),
        std::to_string(l.loginKind),
        std::to_string(l.prepaidPhone),
        Field(l.cheatNumber, 12),
        Field(std::to_string(l.cheatCount), 3),
        FormatRegDate(l.regTime),
        std::to_string(l.itemKind),
    };
}

std::string JoinRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            row.push_back(pelorin::net::FIELD_SEP);
        }
        row.append(fields[i]);
    }
    return row;
}

std::string FormatResultRow(const Listing& listing) {
    return JoinRow(ResultRowFields(listing));
}

} // namespace pelorind
