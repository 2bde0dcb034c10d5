// The pelorin program: the command line, the start-up steps (installation,
// smart-update swap, version check), one instance per user, the first
// window. The hooks connect the parts that join the start-up.
#include "Startup.h"
#include "UpdateCommands.h"
#include "ui/options/ConfigDialog.h"
#include "ui/setup/Uninstall.h"

int main(int argc, char** argv) {
    using namespace pelorin;
    app::TplStartupHooks hooks;
    hooks.RunUnattended = &app::RunUpdateCommand;
    hooks.MoreUsage = QString::fromUtf8(app::UpdateCommandsUsage());
    // The options dialog's "프로그램을 삭제합니다." button.
    ui::ConfigSeams().Uninstall = &ui::UninstallPelorin;
    return app::RunProgram(argc, argv, hooks);
}
