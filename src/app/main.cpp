// The pelorin program: the command line, the start-up steps (installation,
// smart-update swap, version check), one instance per user, the first
// window. The hooks connect the parts that join the start-up.
#include "Startup.h"
#include "UpdateCommands.h"
#include "ui/options/ConfigDialog.h"
#include "ui/setup/Uninstall.h"
#include "ui/update/SmartUpdate.h"
#include "ui/web/WebPanels.h"

namespace {

// The version check at every start: the web host's list against the program
// folder. A waiting update is kept for the smart-update window.
pelorin::ui::TplVersionCheck CheckVersionAtStart() {
    using pelorin::ui::TplVersionCheck;
    std::string actions;
    if (!pelorin::ui::CheckForUpdates(actions))
        return TplVersionCheck::Failed;
    if (actions.empty())
        return TplVersionCheck::Current;
    pelorin::ui::PendingUpdateList() = actions;
    return TplVersionCheck::UpdateWaiting;
}

} // namespace

int main(int argc, char** argv) {
    using namespace pelorin;
    app::TplStartupHooks hooks;
    hooks.RunUnattended = &app::RunUpdateCommand;
    hooks.MoreUsage = QString::fromUtf8(app::UpdateCommandsUsage());
    hooks.CheckForUpdates = &CheckVersionAtStart;
    hooks.RunSmartUpdateWindow = [] {
        ui::ShowSmartUpdateWindow(nullptr);
        return 0;
    };
    // The options dialog's "프로그램을 삭제합니다." button.
    ui::ConfigSeams().Uninstall = &ui::UninstallPelorin;
    // The banner shows the client page while the published version differs.
    ui::PublishedVersionCheck() = &ui::IsPublishedVersionCurrent;
    return app::RunProgram(argc, argv, hooks);
}
