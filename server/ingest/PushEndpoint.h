#pragma once

#include "server/ingest/PushLimits.h"

namespace httplib {
class Server;
}

namespace pelorind {
class ServerContext;
}

namespace pelorind::ingest {

// POST /ingest/v1/listings on the web host: a body of JSON lines from one
// market, authorised by the market's bearer token, answered with one JSON
// line per listing line. See server/PROTOCOL.md.
void AddPushRoute(httplib::Server& server, ServerContext& context, PushLimits limits = {});

} // namespace pelorind::ingest
