#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pelorind::ingest {

// pelorind markets add NAME [--rank N] [--data DIR | --database D]
// pelorind markets token NAME [--revoke] [--data DIR | --database D]
// args start after "markets". Works on the database a running server uses.
// Exit status: 0 done, 1 storage failed, 2 usage, 3 no such market.
int RunMarketsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

const char* MarketsUsageText();

} // namespace pelorind::ingest
