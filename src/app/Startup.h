#pragma once

#include "ui/setup/StartupChain.h"

#include <QCommandLineParser>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace pelorin::app {

// What other parts of the program add to the start-up. Each is empty until
// connected; an empty hook is skipped.
struct TplStartupHooks {
    // The version check at the start (CheckForUpdates). Empty: current.
    std::function<ui::TplVersionCheck()> CheckForUpdates;
    // The first window when the check found an update waiting (the
    // smart-update window, shown by the hook). Empty: the main window.
    std::function<std::unique_ptr<QWidget>()> CreateSmartUpdateWindow;
    // More command-line options and the unattended commands that use them:
    // IsUnattended says whether the parsed command line is one of them (it
    // then runs without a display, under RunUnattended, which returns the
    // exit status).
    std::function<void(QCommandLineParser&)> AddOptions;
    std::function<bool(const QCommandLineParser&)> IsUnattended;
    std::function<int(const QCommandLineParser&)> RunUnattended;
    // Lines for --help's list of exit statuses.
    QStringList MoreExitStatuses;
};

// The whole program: the command line first (--help, --version and the
// unattended forms need no display), then the start-up steps, the single
// instance and the first window.
int RunProgram(int argc, char** argv, const TplStartupHooks& hooks);

} // namespace pelorin::app
