#pragma once

namespace pelorind {
class HandlerRegistry;
class ServerContext;

// Market watch: FF00/FF04 groups, FL00/FL02/FD06 entries, FD00 scans. Also
// subscribes the watch matcher to the listing-arrival hook.
void RegisterWatchHandlers(HandlerRegistry& registry, ServerContext& context);
} // namespace pelorind
