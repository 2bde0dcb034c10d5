/*
 * Fills one handler registry for the whole server by calling each part's register function in turn
 * (core, cache, member, cluster, watch and interest), all sharing one server context.
 */
#include "server/app/Handlers.h"

#include "server/cache/Register.h"
#include "server/cluster/Register.h"
#include "server/interest/Register.h"
#include "server/member/Register.h"
#include "server/search/Register.h"
#include "server/watch/Register.h"

namespace pelorind {

void RegisterAllHandlers(HandlerRegistry& registry, ServerContext& context) {
    RegisterCoreHandlers(registry, context);
    RegisterCacheHandlers(registry, context);
    RegisterMemberHandlers(registry, context);
    RegisterClusterHandlers(registry, context);
    RegisterWatchHandlers(registry, context);
    RegisterInterestHandlers(registry, context);
}

} // namespace pelorind
