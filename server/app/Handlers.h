#pragma once

#include "server/core/Handler.h"

namespace pelorind {

// Registers the handlers of every part of the server that was built in:
// the core requests (SN00, CT00, CL06) and, when present, the member, watch
// and interest folders.
void RegisterAllHandlers(HandlerRegistry& registry, ServerContext& context);

} // namespace pelorind
