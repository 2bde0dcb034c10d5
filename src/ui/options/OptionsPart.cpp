// The options dialog joins the window through its options button.
#include "ui/options/ConfigDialog.h"
#include "ui/shell/MainChrome.h"

#include <QCoreApplication>

namespace pelorin::ui {

void InstallOptionsPart(TplMainChrome& window) {
    window.Hooks.ShowOptionsDialog = [&window] {
        bool endProgram = false;
        {
            TfrmConfig dialog(&window);
            dialog.exec();
            endProgram = dialog.EndProgramRequested;
        }
        // The new program (or the uninstall) has taken over.
        if (endProgram)
            QCoreApplication::exit(0);
    };
}

} // namespace pelorin::ui
