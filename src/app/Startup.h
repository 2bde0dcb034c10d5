#pragma once

#include "ui/setup/StartupChain.h"

#include <QString>
#include <functional>
#include <optional>

namespace pelorin::app {

// What other parts of the program add to the start-up. Each is empty until
// connected; an empty hook is skipped.
struct TplStartupHooks {
    // The version check at the start (CheckForUpdates). Empty: current.
    std::function<ui::TplVersionCheck()> CheckForUpdates;
    // The first window when the check found an update waiting: shows the
    // smart-update window and returns the exit status once it has closed.
    // Empty: the main window.
    std::function<int()> RunSmartUpdateWindow;
    // Unattended commands that read the command line themselves, tried
    // before anything else and without a display; nullopt when the command
    // line is not theirs.
    std::function<std::optional<int>(int argc, char** argv)> RunUnattended;
    // Their lines for --help (options with their exit statuses).
    QString MoreUsage;
};

// The whole program: the command line first (--help, --version and the
// unattended forms need no display), then the start-up steps, the single
// instance and the first window.
int RunProgram(int argc, char** argv, const TplStartupHooks& hooks);

} // namespace pelorin::app
