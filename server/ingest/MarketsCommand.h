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

// pelorind sources [--data DIR | --database D]: the health record of every
// market feed, one line each (see FormatSourceHealth). Exit status 0, 1
// when storage failed, 2 usage.
int RunSourcesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace pelorind::ingest
