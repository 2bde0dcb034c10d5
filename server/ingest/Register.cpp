#include "ingest/Register.h"

#include "core/ServerContext.h"
#include "ingest/MarketAccess.h"
#include "ingest/PushEndpoint.h"
#include "store/Database.h"
#include "web/WebHost.h"

namespace pelorind {

void RegisterIngestRoutes(WebHost& web, ServerContext& context) {
    {
        auto db = context.Db();
        ingest::MigrateIngestSchema(*db);
    }
    web.AddRoutes([&context](httplib::Server& server) { ingest::AddPushRoute(server, context); });
}

} // namespace pelorind
