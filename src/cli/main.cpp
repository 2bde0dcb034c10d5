// pelorin-cli: the search engine of the client from a terminal.

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/MemberCommands.h"
#include "cli/MemorySettings.h"
#include "core/common/Settings.h"
#include "core/net/Protocol.h"

#include <QCoreApplication>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    using namespace pelorin::cli;
    std::vector<std::string> args = CommandLineArguments(argc, argv);
    // watch and member commands skip the general parser and read their own arguments later, so
    // parsed stays default with an empty error.
    const bool watch = !args.empty() && args[0] == "watch";
    const bool member = !args.empty() && (IsMemberCommand(args[0]) || watch);
    const ParsedCommandLine parsed =
        member ? ParsedCommandLine{} : ParseCommandLine(args, std::getenv("PELORIN_WEB_HOST"));
    if (!parsed.error.empty()) {
        std::cerr << "pelorin-cli: " << parsed.error << " (pelorin-cli --help shows the usage)\n";
        return EXIT_USAGE;
    }
    // Help is answered before any QCoreApplication exists.
    if (!member && parsed.options.command == Command::Help) {
        std::cout << UsageText();
        return EXIT_OK;
    }
    QCoreApplication app(argc, argv);
    // Start from the port the window last reached, but keep whatever this
    // run learns to itself.
    const int port = pelorin::ReadSettingInteger("ServerPort", pelorin::net::kDefaultServerPort);
    // The port is read from the stored settings before the in-memory backend is installed, then
    // written into that backend. Later reads see it, and no write reaches the stored settings.
    ScopedMemorySettings settings;
    pelorin::WriteSettingInteger("ServerPort", port);
    std::ios::sync_with_stdio(false);
    const CliOptions& o = parsed.options;
    // watch is tested before member because member is also true for watch.
    const int status =
        watch    ? RunWatchCommand(args, std::getenv("PELORIN_WEB_HOST"), std::cout, std::cerr)
        : member ? RunMemberCommand(args, std::getenv("PELORIN_WEB_HOST"), std::cout, std::cerr)
        : o.command == Command::Search  ? RunSearchCommand(o, std::cout, std::cerr)
        : o.command == Command::History ? RunHistoryCommand(o, std::cout, std::cerr)
                                        : RunCategoriesCommand(o, std::cout, std::cerr);
    // After sync_with_stdio(false), cout buffers on its own, so it is flushed before returning.
    std::cout.flush();
    return status;
}
