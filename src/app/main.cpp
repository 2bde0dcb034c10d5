// The pelorin program: the command line, the start-up steps (installation,
// smart-update swap, version check), one instance per user, the first
// window. The hooks connect the parts that join the start-up.
#include "Startup.h"

int main(int argc, char** argv) {
    pelorin::app::TplStartupHooks hooks;
    return pelorin::app::RunProgram(argc, argv, hooks);
}
