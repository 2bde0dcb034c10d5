/*
 * Prepares the member and interest schemas, then binds each of the seven request codes to its
 * handler. Each binding is a lambda that holds its own copy of the member service value and the
 * handler function.
 */
#include "server/interest/Register.h"

#include "server/core/ServerContext.h"
#include "server/interest/InterestHandlers.h"
#include "server/store/Database.h"

namespace pelorind {

void RegisterInterestHandlers(HandlerRegistry& registry, ServerContext& context) {
    auto members = member::MemberService::For(context);
    {
        auto db = context.Db();
        member::MigrateMemberSchema(*db);
        interest::MigrateInterestSchema(*db);
    }
    auto bind = [&](const char* code, auto function) {
        registry.Add(code, [members, function](const Request& request, ReplyWriter& reply,
                                               ServerContext& ctx) {
            function(*members, request, reply, ctx);
        });
    };
    bind("IL00", interest::ListItems);
    bind("IL02", interest::AddItem);
    bind("IL06", interest::DeleteItems);
    bind("IM00", interest::ListMarkets);
    bind("IM02", interest::AddMarket);
    bind("IM06", interest::DeleteMarkets);
    bind("DM08", interest::ExcludedMarkets);
}

} // namespace pelorind
