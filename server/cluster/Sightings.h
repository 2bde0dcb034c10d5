#pragma once

#include "server/cluster/LinkRules.h"
#include "server/store/Listing.h"

namespace pelorind::cluster {

// What the linking rules read of a stored listing: its subject's words,
// a believable price, the trimmed seller handle and a bounded image key.
Sighting SightingOf(const Listing& listing);

} // namespace pelorind::cluster
