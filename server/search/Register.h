#pragma once

#include "server/core/Handler.h"

namespace pelorind {

// SN00 (search), CT00 (categories) and CL06 (client report).
void RegisterCoreHandlers(HandlerRegistry& registry, ServerContext& context);

} // namespace pelorind
