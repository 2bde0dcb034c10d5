/*
 * Builds the market-watch tip dialog in code. White plain-text lines sit at fixed pixel positions
 * in the body, next to a drawn picture of the add-watch button and a check box that turns the tip
 * off. done stores AlarmTip from the check box, whatever result ends the dialog, and then lets the
 * base class close it.
 */
#include "ui/watch/AlarmMsg.h"

#include "core/common/SettingsTable.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/PictureButton.h"
#include "ui/watch/WatchResources.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>

namespace pelorin::ui {

namespace {

// Places a white, plain-text label at x,y and sizes it to its text. Most callers ignore the
// returned label.
QLabel* Text(const QString& text, int x, int y, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 12px;"));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The add-watch button as the member sees it at the right of the result tabs.
QPixmap AddButtonPicture() {
    // Makes sure the watch resources are registered before WatchPicture reads add_alarm.svg.
    InitWatchResources();
    QPixmap picture(106, 53);
    picture.fill(QColor(236, 236, 236));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(137, 137, 137));
    // The frame is drawn at 105 x 52 so its one-pixel outline stays inside the 106 x 53 picture.
    p.drawRect(0, 0, 105, 52);
    p.setPen(QColor(121, 121, 121));
    p.drawText(QRect(6, 4, 60, 44), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("검색결과"));
    WatchPicture(QStringLiteral("add_alarm.svg")).paint(&p, QRect(68, 10, 32, 32));
    p.setPen(QPen(QColor(243, 100, 34), 2));
    // The 40-pixel ring at 64,6 and the 32-pixel icon at 68,10 share the centre 84,26, so the ring
    // circles the icon.
    p.drawEllipse(QRect(64, 6, 40, 40));
    return picture;
}

} // namespace

TfrmAlarmMsg::TfrmAlarmMsg(QWidget* owner) : TplDialog(owner) {
    setFixedSize(kClientSize);
    SetTitle(QStringLiteral("펠로리 장터감시 TIP"));
    QWidget* body = rpnBody;
    // Only the first line is kept in rlbMsg. The other labels are owned by body alone.
    rlbMsg = Text(QStringLiteral("장터감시를 사용하시면 본 검색조건에 해당하는"), 18, 18, body);
    Text(QStringLiteral("물품이 600개가 넘는 중고장터에 등록되었을 때"), 18, 40, body);
    Text(QStringLiteral("바로 등록여부를 확인하실 수 있습니다."), 18, 62, body);
    imgAlarmAddImage = new QLabel(body);
    imgAlarmAddImage->setGeometry(18, 91, 106, 53);
    imgAlarmAddImage->setPixmap(AddButtonPicture());
    Text(QStringLiteral("검색결과 오른쪽 상단의"), 142, 91, body);
    Text(QStringLiteral("장터감시 아이콘을 클릭하"), 142, 112, body);
    Text(QStringLiteral("시면 바로 등록이 됩니다."), 142, 132, body);
    Text(QStringLiteral("본 검색조건으로 장터감시에 등록하시겠습니까?"), 18, 163, body);
    rcbAlarmTip = new QCheckBox(QStringLiteral("장터감시 TIP 띄우지 않기"), body);
    rcbAlarmTip->setStyleSheet(QStringLiteral("color: white; font-size: 12px;"));
    rcbAlarmTip->move(18, 187);
    rcbAlarmTip->adjustSize();
    // Starts unticked every time the dialog opens, whatever AlarmTip holds.
    rcbAlarmTip->setChecked(false);
    rbbOk->move(60, 4);
    rbbCancel->move(148, 4);
    rbbCancel->show();
}

void TfrmAlarmMsg::done(int result) {
    // Ticked stores 0 and unticked stores 1. Writing this before the base done covers OK, cancel
    // and close alike.
    settings::AlarmTip.Write(rcbAlarmTip->isChecked() ? 0 : 1);
    TplDialog::done(result);
}

} // namespace pelorin::ui
