#pragma once

#include "ui/shell/DialogChrome.h"

class QCheckBox;
class QLabel;

namespace pelorin::ui {

// The market-watch tip: offers to keep the search just started as a market
// watch. Whatever ends it stores AlarmTip (0 when "장터감시 TIP 띄우지 않기"
// is ticked, else 1).
class TfrmAlarmMsg : public TplDialog {
    Q_OBJECT
public:
    explicit TfrmAlarmMsg(QWidget* owner);

    QLabel* rlbMsg;
    QLabel* imgAlarmAddImage;
    QCheckBox* rcbAlarmTip;

    static constexpr QSize kClientSize{292, 274};

    void done(int result) override; // rbbOkClick, rbbCancelClick, rbbCloseClick
};

} // namespace pelorin::ui
