#pragma once

#include <optional>

namespace pelorin::app {

// Exit statuses of the unattended update commands.
enum UpdateCommandStatus {
    kUpdateCurrent = 0,     // --check-update: nothing to do; --update: done
    kUpdateWaiting = 10,    // --check-update: an update waits
    kUpdateCheckFailed = 4, // the list could not be had or is not genuine
    kUpdateUsageError = 64,
    // --update otherwise exits with the run's UpdateResult: 1 stopped,
    // 2 download failed, 3 abnormal end.
};

// "pelorin --check-update [--web-host URL]" prints the action list;
// "pelorin --update [--web-host URL]" runs the smart update on the terminal
// and puts the new program in place. Neither needs a display. nullopt when
// argv asks for neither.
std::optional<int> RunUpdateCommand(int argc, char** argv);

// Their lines for the program's --help.
const char* UpdateCommandsUsage();

} // namespace pelorin::app
