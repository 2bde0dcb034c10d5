#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace pelorin::ui {

// How a watch alerts, as the server keeps it: once per item (or on every
// listing) and, with a threshold, once more each time the item's price falls
// that far below what it was.
struct TplWatchAlerts {
    bool OncePerItem = true;
    int PriceDropPercent = 0; // 0: never on a price drop
    bool operator==(const TplWatchAlerts&) const = default;
};

// The watch tree's "알림 설정" dialog: Enter takes the settings, Esc leaves
// them.
class TfrmWatchAlerts : public QDialog {
    Q_OBJECT
public:
    TfrmWatchAlerts(QWidget* owner, const QString& keyword, const TplWatchAlerts& alerts);

    TplWatchAlerts Alerts() const;

    QCheckBox* rcbOnce;
    QSpinBox* rspPriceDrop;
};

} // namespace pelorin::ui
