#pragma once

#include "server/core/Handler.h"
#include "server/watch/WatchService.h"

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

} // namespace pelorind::watch
