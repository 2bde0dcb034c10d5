#pragma once

#include "cli/Console.h"

// The two commands of pelorin-cli on the search engine. Both need a
// QCoreApplication on the calling thread (the search hands its pages over
// to it). Texts written are UTF-8; the return value is the exit status.

#include "cli/CliOptions.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace pelorin::cli {

int RunSearchCommand(const CliOptions& options, std::ostream& out, std::ostream& err);
int RunCategoriesCommand(const CliOptions& options, std::ostream& out, std::ostream& err);
// pelorin-cli history LISTING_ID (cli/HistoryCommand.cpp).
int RunHistoryCommand(const CliOptions& options, std::ostream& out, std::ostream& err);
// What a search command sends: the keyword checked, the categories loaded
// and the conditions made as the window makes them; the server's address.
int PrepareSearch(const CliOptions& options, TplSearchInfo& info, std::string& server,
                  std::ostream& err);
// pelorin-cli watch list|add|delete|follow (cli/WatchCommand.cpp).
int RunWatchCommand(const std::vector<std::string>& args, const char* envWebHost, std::ostream& out,
                    std::ostream& err);

// ServerAddress: --server (its port written to the ServerPort setting), else
// the web host's /plupdate/server.txt. False, told on err, when neither
// gives an address.
bool ResolveServer(const CliOptions& options, std::string& server, std::ostream& err);

// The message the window shows for a failed request's code (WM_SERVER_ERROR).
std::string ServerErrorMessage(int code);

// Exit status when the category tree could not be loaded, by the socket's
// error code: maintenance (-98, -99), a failed connection or exchange (any
// other code), or a reply that was no tree (0).
int CategoriesExitStatus(int errorCode);

} // namespace pelorin::cli
