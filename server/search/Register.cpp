#include "server/search/Register.h"

#include "server/search/Handlers.h"

namespace pelorind {

void RegisterCoreHandlers(HandlerRegistry& registry, ServerContext&) {
    registry.Add("SN00", HandleSearch);
    registry.Add("CT00", HandleCategories);
    registry.AddSilent("CL06", HandleClientReport);
}

} // namespace pelorind
