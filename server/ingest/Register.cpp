/*
 * Starts ingestion. The schema migration runs first, and a RunningSources exists only when
 * sourcesDir is set. The push route and a status block are added only when there is a web host.
 * The feed runner starts last, after its status hook is in place.
 */
#include "server/ingest/Register.h"

#include "server/core/ServerContext.h"
#include "server/ingest/MarketAccess.h"
#include "server/ingest/PushEndpoint.h"
#include "server/ingest/SourceRunner.h"
#include "server/store/Database.h"
#include "server/web/WebHost.h"

namespace pelorind {
namespace {

class RunningSources : public IngestSources {
public:
    explicit RunningSources(ServerContext& context)
        : runner(context, context.Config().sourcesDir) {}
    // Destroying the returned object stops the runner.
    ~RunningSources() override { runner.Stop(); }
    ingest::SourceRunner runner;
};

} // namespace

std::unique_ptr<IngestSources> StartIngest(ServerContext& context, WebHost* web) {
    {
        auto db = context.Db();
        ingest::MigrateIngestSchema(*db);
    }
    std::unique_ptr<RunningSources> sources;
    if (!context.Config().sourcesDir.empty()) {
        sources = std::make_unique<RunningSources>(context);
    }
    if (web != nullptr) {
        web->AddRoutes(
            [&context](httplib::Server& server) { ingest::AddPushRoute(server, context); });
        if (sources) {
            ingest::SourceRunner* runner = &sources->runner;
            // The lambda keeps a raw runner pointer and a context reference, so the returned
            // object and the context must outlive the web host's status page.
            web->AddStatus([runner, &context] {
                std::string lines;
                for (const auto& health : runner->Health()) {
                    lines += "source " + ingest::FormatSourceHealth(health, context.Now()) + "\n";
                }
                return lines;
            });
        }
    }
    if (sources) {
        sources->runner.Start();
    }
    return sources;
}

} // namespace pelorind
