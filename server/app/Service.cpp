#include "app/Service.h"

#include "app/Handlers.h"
#include "core/ServerContext.h"
#include "core/TcpServer.h"
#include "feed/Feeder.h"
#include "web/WebHost.h"
#include "world/Storage.h"

#if defined(PELORIND_HAS_INGEST)
#include "ingest/Register.h"
#endif

#include <optional>

namespace pelorind {

struct Service::Impl {
    explicit Impl(ServerConfig config) : context(std::move(config)), feeder(context) {}

    ServerContext context;
    HandlerRegistry registry;
    Feeder feeder;
    std::optional<TcpServer> tcp;
    std::optional<WebHost> web;
#if defined(PELORIND_HAS_INGEST)
    std::unique_ptr<IngestSources> ingest;
#endif
};

Service::Service(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
}

Service::~Service() {
    Stop();
}

bool Service::Start(std::ostream& log) {
    if (!PrepareStorage(impl_->context, log)) {
        return false;
    }
    try {
        RegisterAllHandlers(impl_->registry, impl_->context);
        impl_->tcp.emplace(impl_->context, impl_->registry);
        impl_->tcp->Start();
        if (impl_->context.Config().httpPort >= 0) {
            impl_->web.emplace(impl_->context, &impl_->feeder);
        }
#if defined(PELORIND_HAS_INGEST)
        impl_->ingest = StartIngest(impl_->context, impl_->web ? &*impl_->web : nullptr, log);
#endif
        if (impl_->web) {
            impl_->web->Start();
        }
        impl_->feeder.Start();
    } catch (const std::exception& e) {
        log << "pelorind: cannot start: " << e.what() << std::endl;
        Stop();
        return false;
    }
    return true;
}

void Service::Stop() {
    impl_->feeder.Stop();
    if (impl_->web) {
        impl_->web->Stop();
    }
#if defined(PELORIND_HAS_INGEST)
    impl_->ingest.reset(); // after the web host, whose status shows the sources
#endif
    if (impl_->tcp) {
        impl_->tcp->Stop();
    }
}

ServerContext& Service::Context() {
    return impl_->context;
}
Feeder& Service::GetFeeder() {
    return impl_->feeder;
}

std::string Service::TcpAddress() const {
    return impl_->tcp ? impl_->tcp->Address() + ":" + std::to_string(impl_->tcp->Port()) : "";
}

int Service::TcpPort() const {
    return impl_->tcp ? impl_->tcp->Port() : 0;
}
int Service::HttpPort() const {
    return impl_->web ? impl_->web->Port() : 0;
}

} // namespace pelorind
