#pragma once

#include "server/core/Handler.h"
#include "server/watch/WatchService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorind::watch {

void ListGroups(WatchService& service, const Request& request, ReplyWriter& reply,
                ServerContext& context); // FF00
void ChangeGroups(WatchService& service, const Request& request, ReplyWriter& reply,
                  ServerContext& context); // FF04

void ListEntries(WatchService& service, const Request& request, ReplyWriter& reply,
                 ServerContext& context); // FL00
void AddEntry(WatchService& service, const Request& request, ReplyWriter& reply,
              ServerContext& context); // FL02
void DeleteEntry(WatchService& service, const Request& request, ReplyWriter& reply,
                 ServerContext& context); // FD06
void Scan(WatchService& service, const Request& request, ReplyWriter& reply,
          ServerContext& context); // FD00
void SetAlerts(WatchService& service, const Request& request, ReplyWriter& reply,
               ServerContext& context); // FA02
void ReadAlerts(WatchService& service, const Request& request, ReplyWriter& reply,
                ServerContext& context); // FA00 (AlertsRead.cpp)

// A WatchID field: a positive whole number.
std::optional<std::int32_t> ParseWatchId(std::string_view text);
// The member that owns a watch, when it may act from the request's address.
std::optional<std::string> AuthorizeWatch(WatchService& service, Database& db, std::int32_t watchId,
                                          const Request& request);

} // namespace pelorind::watch
