/*
 * Runs one server instance. An Impl owns the shared context, the handler registry, the feeder, the
 * TCP server, the web host and the ingest sources, and Start creates the last three. Start
 * prepares storage, registers handlers, then brings parts up in an order later parts rely on. Stop
 * takes them down roughly in reverse and is also called by the destructor. Reload passes run-time
 * settings into the context and feeder while serving.
 */
#include "server/app/Service.h"

#include "server/app/Handlers.h"
#include "server/core/EventLog.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerOptions.h"
#include "server/core/TcpServer.h"
#include "server/feed/Feeder.h"
#include "server/ingest/Register.h"
#include "server/ingest/SourceHealth.h"
#include "server/web/WebHost.h"
#include "server/world/Storage.h"

#include <optional>

namespace pelorind {

struct Service::Impl {
    // The context is declared before the feeder, so it is built first and can be handed to the
    // feeder's constructor.
    explicit Impl(ServerConfig config) : context(std::move(config)), feeder(context) {}

    void AddMetrics();

    ServerContext context;
    HandlerRegistry registry;
    Feeder feeder;
    std::optional<TcpServer> tcp;
    std::optional<WebHost> web;
    std::unique_ptr<IngestSources> ingest;
};

// The values /metrics reads when asked, and the arrivals it counts.
void Service::Impl::AddMetrics() {
    ServerMetrics& metrics = context.Metrics();
    context.AddArrivalHook([&metrics](const Listing&) { metrics.Arrival(); });
    metrics.AddGauge("pelorind_connections", "Open client connections",
                     [this] { return tcp ? static_cast<double>(tcp->OpenConnections()) : 0.0; });
    metrics.AddGauge("pelorind_db_pool_idle", "Database connections idle in the pool",
                     [this] { return static_cast<double>(context.Pool().idle); });
    metrics.AddGauge("pelorind_db_pool_lent", "Database connections in use",
                     [this] { return static_cast<double>(context.Pool().lent); });
    metrics.AddGauge("pelorind_db_connections_opened", "Database connections opened since start",
                     [this] { return static_cast<double>(context.Pool().opened); });
    // Wraps a field picker into a gauge that, at each read, loads the per-feed health rows from a
    // pooled database connection and gives one series entry per feed, labelled by its name.
    const auto perSource = [this](auto value) {
        return [this, value] {
            ServerMetrics::Series series;
            try {
                auto db = context.Db();
                for (const ingest::SourceHealth& h : ingest::LoadSourceHealth(*db))
                    series.emplace_back(h.name, static_cast<double>(value(h)));
            } catch (const std::exception&) {
                // no feeds table yet: no series
            }
            return series;
        };
    };
    metrics.AddGauges("pelorind_source_failures", "Consecutive failed fetches of a market feed",
                      "source",
                      perSource([](const ingest::SourceHealth& h) { return h.failures; }));
    metrics.AddGauges("pelorind_source_last_success_seconds",
                      "Unix time of a market feed's last good fetch; 0 for never", "source",
                      perSource([](const ingest::SourceHealth& h) { return h.lastSuccess; }));
}

Service::Service(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
    // The maintenance setting is applied at construction, before any request can arrive.
    impl_->context.SetMaintenance(MaintenanceNamed(impl_->context.Config().maintenance));
}

Service::~Service() {
    Stop();
}

bool Service::Start() {
    if (!PrepareStorage(impl_->context)) {
        return false;
    }
    try {
        // Handlers go in before the TCP server exists, so no connection sees an empty registry.
        // The web host is made before ingest so ingest is handed it, but it is started only after
        // ingest. A negative httpPort leaves it off.
        RegisterAllHandlers(impl_->registry, impl_->context);
        impl_->tcp.emplace(impl_->context, impl_->registry);
        impl_->tcp->Start();
        impl_->AddMetrics();
        if (impl_->context.Config().httpPort >= 0) {
            impl_->web.emplace(impl_->context, &impl_->feeder);
        }
        impl_->ingest = StartIngest(impl_->context, impl_->web ? &*impl_->web : nullptr);
        if (impl_->web) {
            impl_->web->Start();
        }
        impl_->feeder.Start();
        if (impl_->web) {
            impl_->web->MarkStarted();
        }
    } catch (const std::exception& e) {
        LogEvent(LogLevel::Error, "start_failed", {{"error", e.what()}});
        // Stop checks each optional part before stopping it, so a start that failed midway is
        // unwound here too.
        Stop();
        return false;
    }
    return true;
}

void Service::Stop() {
    // The feeder stops first and the TCP server last, so connections stay open while the feed and
    // web host wind down.
    impl_->feeder.Stop();
    if (impl_->web) {
        impl_->web->Stop();
    }
    impl_->ingest.reset(); // after the web host, whose status shows the sources
    if (impl_->tcp) {
        impl_->tcp->Stop();
    }
}

void Service::Reload(const ServerConfig& fresh) {
    ServerContext& context = impl_->context;
    impl_->feeder.SetRate(fresh.feedRate);
    context.SetMaintenance(MaintenanceNamed(fresh.maintenance));
    context.SetMinimumVersion(fresh.minimumVersion);
    context.SetLimits(fresh);
}

ServerContext& Service::Context() {
    return impl_->context;
}
Feeder& Service::GetFeeder() {
    return impl_->feeder;
}

std::string Service::TcpAddress() const {
    // Before Start the address is empty; otherwise it is the bound address and port joined by a
    // colon.
    return impl_->tcp ? impl_->tcp->Address() + ":" + std::to_string(impl_->tcp->Port()) : "";
}

int Service::TcpPort() const {
    return impl_->tcp ? impl_->tcp->Port() : 0;
}
int Service::HttpPort() const {
    return impl_->web ? impl_->web->Port() : 0;
}

} // namespace pelorind
