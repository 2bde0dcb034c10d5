#pragma once

namespace pelorind {
class HandlerRegistry;
class ServerContext;

// LG00 login, LG02 join, LG04 account change, LG06 account deletion, CL06.
void RegisterMemberHandlers(HandlerRegistry& registry, ServerContext& context);
} // namespace pelorind
