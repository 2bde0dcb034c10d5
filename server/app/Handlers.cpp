#include "app/Handlers.h"

#include "search/Register.h"

#if defined(PELORIND_HAS_MEMBER)
#include "member/Register.h"
#endif
#if defined(PELORIND_HAS_WATCH)
#include "watch/Register.h"
#endif
#if defined(PELORIND_HAS_INTEREST)
#include "interest/Register.h"
#endif

namespace pelorind {

void RegisterAllHandlers(HandlerRegistry& registry, ServerContext& context) {
    RegisterCoreHandlers(registry, context);
#if defined(PELORIND_HAS_MEMBER)
    RegisterMemberHandlers(registry, context);
#endif
#if defined(PELORIND_HAS_WATCH)
    RegisterWatchHandlers(registry, context);
#endif
#if defined(PELORIND_HAS_INTEREST)
    RegisterInterestHandlers(registry, context);
#endif
}

} // namespace pelorind
