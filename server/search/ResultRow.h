#pragma once

#include "server/store/Listing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelorind {

// The 15 fields of a result row in wire order: LinkID, MarketID,
// MarketName, Subject, ItemURL, Price, MarketRank, IsDonationPage,
// SafeDealingKind, LoginKind, PrePaidPhone, CheatNumber, CheatCount,
// RegDate, ItemKind. Texts are cut to the row layout's byte sizes at a
// character boundary and cleaned of separator bytes.
std::vector<std::string> ResultRowFields(const Listing& listing);

// Fields joined by FIELD_SEP.
std::string JoinRow(const std::vector<std::string>& fields);
std::string FormatResultRow(const Listing& listing);

// "YYYY-MM-DD HH:MM:SS" in Korean time (UTC+9), the service's zone.
std::string FormatRegDate(std::int64_t unixSeconds);

} // namespace pelorind
