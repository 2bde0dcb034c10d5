#pragma once

namespace pelorind {
class HandlerRegistry;
class ServerContext;

// Interest items (IL00, IL02, IL06) and the assigned and excluded market
// lists (IM00, IM02, IM06, DM08).
void RegisterInterestHandlers(HandlerRegistry& registry, ServerContext& context);
} // namespace pelorind
