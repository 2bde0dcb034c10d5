#pragma once

#include <memory>

namespace pelorind {

class ServerContext;
class WebHost;

// The market feeds of --sources, fetched while the server runs.
class IngestSources {
public:
    virtual ~IngestSources() = default;
};

// Prepares the ingestion tables and adds the push endpoint to the web host
// (when there is one); starts the feeds of --sources, their health shown in
// /admin/status. Returns what must live as long as the server.
std::unique_ptr<IngestSources> StartIngest(ServerContext& context, WebHost* web);

} // namespace pelorind
