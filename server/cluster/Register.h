#pragma once

namespace pelorind {
class HandlerRegistry;
class ServerContext;

// Item clusters: links every stored listing to the cluster of the same
// item (a store step, inside the listing's own transaction); FC00 answers
// what the clusters know of a list of listings.
void RegisterClusterHandlers(HandlerRegistry& registry, ServerContext& context);
} // namespace pelorind
