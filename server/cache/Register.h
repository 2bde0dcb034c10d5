#pragma once

#include "server/core/Handler.h"

namespace pelorind {

// Puts the hot-search cache in front of SN00 (after the core handlers have
// registered it) and hands it every listing change, local or announced by
// another node; its figures go to /metrics. Nothing when search-cache-mb
// is 0.
void RegisterCacheHandlers(HandlerRegistry& registry, ServerContext& context);

} // namespace pelorind
