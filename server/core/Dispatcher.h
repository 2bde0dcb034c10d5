#pragma once

#include "server/core/Handler.h"
#include "server/core/ServerContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorind {

// Splits a deciphered request payload into version prefix, code and fields.
// nullopt when it holds no four-character code.
std::optional<Request> ParseRequest(std::string_view plain, std::string peerAddress);

// Compares dotted version texts number by number ("1.0.0.1506" < "1.0.1").
// A text that is not dotted numbers counts as older than any version.
int CompareVersions(std::string_view a, std::string_view b);

// The maintenance in force: the switch, else the daily maintenance hour
// (Korean time, UTC+9; -1 for none) when now falls in it.
Maintenance EffectiveMaintenance(Maintenance switched, int dailyHour, std::int64_t now);

// Error texts of the service (code page 949).
std::string MaintenanceText(bool daily);
std::string InvalidProtocolText();
std::string UnknownRequestText();
std::string InternalErrorText();

// Answers one deciphered request: maintenance and version checks, then the
// registered handler. Never throws.
void Dispatch(const HandlerRegistry& registry, ServerContext& context, std::string_view plain,
              const std::string& peerAddress, ReplyWriter& writer);

} // namespace pelorind
