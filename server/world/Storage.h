#pragma once

#include "server/core/ServerContext.h"

#include <ostream>

namespace pelorind {

// Creates the data folder, migrates the core schema and, when no world is
// stored yet, seeds the sample world from the configuration. Progress goes
// to log. Returns false (after telling log why) when the world could not be
// prepared.
bool PrepareStorage(ServerContext& context, std::ostream& log);

} // namespace pelorind
