#pragma once

namespace pelorind {

class ServerContext;
class WebHost;

// Prepares the ingestion tables and adds the push endpoint to the web host.
void RegisterIngestRoutes(WebHost& web, ServerContext& context);

} // namespace pelorind
