/*
 * Builds the alert-settings dialog for one watch. A checkbox for once-per-item alerts and a spin
 * box for the price-drop threshold start from the given TplWatchAlerts. Alerts reads both controls
 * back into a new TplWatchAlerts, which the caller uses once the dialog is accepted.
 */
#include "ui/watch/WatchAlerts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pelorin::ui {

namespace {
// The highest threshold the server takes.
constexpr int kMaxPriceDropPercent = 90;
} // namespace

TfrmWatchAlerts::TfrmWatchAlerts(QWidget* owner, const QString& keyword,
                                 const TplWatchAlerts& alerts)
    : QDialog(owner) {
    setObjectName(QStringLiteral("frmWatchAlerts"));
    setWindowTitle(QStringLiteral("알림 설정 - ") + keyword);
    rcbOnce = new QCheckBox(QStringLiteral("알림: 같은 물건은 한 번만"), this);
    rcbOnce->setChecked(alerts.OncePerItem);
    rcbOnce->setToolTip(QStringLiteral("끄면 올라오는 글마다 알립니다."));
    rspPriceDrop = new QSpinBox(this);
    // The range starts at 0, and 0 shows the special text in place of "0 %", matching
    // PriceDropPercent 0 meaning no price-drop alert.
    rspPriceDrop->setRange(0, kMaxPriceDropPercent);
    rspPriceDrop->setSuffix(QStringLiteral(" %"));
    rspPriceDrop->setSpecialValueText(QStringLiteral("알리지 않음"));
    // QSpinBox clamps a value outside its range, so a stored 95 shows, and is returned, as 90.
    rspPriceDrop->setValue(alerts.PriceDropPercent);
    auto* form = new QFormLayout;
    form->addRow(rcbOnce);
    form->addRow(QStringLiteral("가격이 내리면 알림:"), rspPriceDrop);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("확인"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("취소"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(buttons);
}

TplWatchAlerts TfrmWatchAlerts::Alerts() const {
    // Aggregate order follows the struct: OncePerItem first, then PriceDropPercent.
    return {rcbOnce->isChecked(), rspPriceDrop->value()};
}

} // namespace pelorin::ui
