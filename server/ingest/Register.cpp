#include "ingest/Register.h"

#include "core/ServerContext.h"
#include "ingest/MarketAccess.h"
#include "ingest/PushEndpoint.h"
#include "ingest/SourceRunner.h"
#include "store/Database.h"
#include "web/WebHost.h"

namespace pelorind {
namespace {

class RunningSources : public IngestSources {
public:
    RunningSources(ServerContext& context, std::ostream& log)
        : runner(context, context.Config().sourcesDir, log) {}
    ~RunningSources() override { runner.Stop(); }
    ingest::SourceRunner runner;
};

} // namespace

std::unique_ptr<IngestSources> StartIngest(ServerContext& context, WebHost* web,
                                           std::ostream& log) {
    {
        auto db = context.Db();
        ingest::MigrateIngestSchema(*db);
    }
    std::unique_ptr<RunningSources> sources;
    if (!context.Config().sourcesDir.empty()) {
        sources = std::make_unique<RunningSources>(context, log);
    }
    if (web != nullptr) {
        web->AddRoutes(
            [&context](httplib::Server& server) { ingest::AddPushRoute(server, context); });
        if (sources) {
            ingest::SourceRunner* runner = &sources->runner;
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
