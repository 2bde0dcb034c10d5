// The options dialog joins the window through its options button.
#include "ui/options/OptionsPart.h"

#include "ui/options/ConfigDialog.h"
#include "ui/shell/MainChrome.h"

#include <QCoreApplication>

namespace pelorin::ui {

TplOptionsPart::TplOptionsPart(TplMainChrome& window) : QObject(&window), Window(window) {
}

void TplOptionsPart::ShowOptions() {
    bool endProgram = false;
    {
        TfrmConfig dialog(&Window);
        dialog.exec();
        endProgram = dialog.EndProgramRequested;
    }
    // The new program (or the uninstall) has taken over.
    if (endProgram)
        QCoreApplication::exit(0);
}

} // namespace pelorin::ui
