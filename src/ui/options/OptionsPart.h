#pragma once

#include "ui/shell/WindowParts.h"

#include <QObject>

namespace pelorin::ui {

class TplMainChrome;

// The options dialog behind the window's options button.
class TplOptionsPart : public QObject, public OptionsCommand {
    Q_OBJECT
public:
    explicit TplOptionsPart(TplMainChrome& window);
    void ShowOptions() override;

    TplMainChrome& Window;
};

} // namespace pelorin::ui
