#pragma once

#include "server/core/ServerContext.h"

namespace pelorind {

// Creates the data folder, migrates the core schema and, when no world is
// stored yet, seeds the sample world from the configuration. Progress and
// failures are log events. Returns false when the world could not be
// prepared.
bool PrepareStorage(ServerContext& context);

} // namespace pelorind
