/*
 * Shows a market-watch alert that slides up at the bottom-right of the screen's work area, waits
 * PopupDelay seconds, slides down and deletes itself. TplPopup::Start creates the frameless tool
 * window off-screen and starts a TplPopup thread. That thread touches widgets only through the
 * form's link Run, and it stops as soon as Run returns false. Clicking the logo hides the popup.
 * Clicking the item text hides it too, and also queues OnShowResults when a member is logged in.
 * SetClusterText raises the window's full height to fit the optional cluster lines.
 */
#include "ui/watch/Popup.h"

#include "core/common/Settings.h"
#include "core/common/SettingsTable.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Session.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace pelorin::ui {

namespace {

// The program's logo with its name, as the popup's title.
QPixmap LogoPicture() {
    // Drawn at 140 x 23, the same size as imgLogo's geometry.
    QPixmap picture(140, 23);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    Picture(QStringLiteral("app.svg")).paint(&p, QRect(0, 2, 19, 19));
    QFont f = p.font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 0, 116, 23), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("펠로리 장터감시"));
    return picture;
}

// The cluster lines' place below "이 등록되었습니다.", in the inner panel.
constexpr int kClusterTop = 107;
// The width that heightForWidth wraps the cluster text to, the same as the label's own width.
constexpr int kClusterWidth = 140;
constexpr int kBottomMargin = 6;

} // namespace

TfrmPopup::TfrmPopup(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmPopup"));
    setWindowTitle(QStringLiteral("펠로리 장터감시"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedWidth(POPUP_WIDTH);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    Outer = new TplGradientPanel(QColor(137, 137, 137), QColor(204, 204, 204), this);
    Outer->setGeometry(0, 0, POPUP_WIDTH, POPUP_HEIGHT);
    auto* inner = new TplGradientPanel(QColor(63, 105, 165), QColor(97, 134, 186), Outer);
    // The inner panel sits 3 pixels inside the outer one on every side.
    inner->setGeometry(3, 3, 156, 115);
    Inner = inner;
    imgLogo = new QLabel(inner);
    imgLogo->setGeometry(5, 5, 140, 23); // 8,8 in the window
    imgLogo->setPixmap(LogoPicture());
    imgLogo->setCursor(Qt::PointingHandCursor);
    imgLogo->setToolTip(QStringLiteral("알람창 닫기"));
    rulItem = new QLabel(inner);
    rulItem->setObjectName(QStringLiteral("rulItem"));
    rulItem->setGeometry(5, 35, 140, 48);
    rulItem->setTextFormat(Qt::PlainText); // an "&" shows as written
    rulItem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rulItem->setWordWrap(false);
    rulItem->setCursor(Qt::PointingHandCursor);
    rulItem->setToolTip(QStringLiteral("장터감시 물품 보기"));
    rulItem->setStyleSheet(QStringLiteral("color: rgb(201,219,233); text-decoration: underline;"));
    rlbText2 = new QLabel(QStringLiteral("이 등록되었습니다."), inner);
    rlbText2->setGeometry(5, 91, 140, 13);
    rlbText2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rlbText2->setStyleSheet(QStringLiteral("color: white;"));
    rlbCluster = new QLabel(inner);
    rlbCluster->setObjectName(QStringLiteral("rlbCluster"));
    rlbCluster->setTextFormat(Qt::PlainText);
    rlbCluster->setWordWrap(true);
    rlbCluster->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rlbCluster->setStyleSheet(QStringLiteral("color: rgb(255,236,160);"));
    rlbCluster->hide();
    imgLogo->installEventFilter(this);
    rulItem->installEventFilter(this);
}

TfrmPopup::~TfrmPopup() = default;

void TfrmPopup::SetItemText(const QString& text) {
    QString shown = text;
    // Windows line breaks become "\n", so each one gives a single line break in the label.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    rulItem->setText(shown);
}

void TfrmPopup::SetClusterText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    rlbCluster->setText(shown);
    // A word longer than the line (a long seller handle) is cut by the
    // label; the tip shows it whole.
    rlbCluster->setToolTip(shown);
    // heightForWidth gives the wrapped text's height in pixels at 140 pixels wide. Empty text
    // gives 0, which hides the label and keeps the default height.
    const int lines = shown.isEmpty() ? 0 : rlbCluster->heightForWidth(kClusterWidth);
    rlbCluster->setGeometry(5, kClusterTop, kClusterWidth, lines);
    rlbCluster->setVisible(lines > 0);
    // Taken before Full changes. Only a popup that is showing at its full height is laid out again
    // at once.
    const bool wasFull = height() == Full && isVisible();
    // The inner panel keeps its 3-pixel frame of the outer one.
    Full = lines > 0 ? 3 + kClusterTop + lines + kBottomMargin + 3 : POPUP_HEIGHT;
    Outer->resize(POPUP_WIDTH, Full);
    Inner->resize(Inner->width(), Full - 6);
    if (wasFull)
        setGeometry(Left, Bottom - Full, width(), Full);
}

bool TfrmPopup::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the left button's release. The event still goes on to the base filter.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == imgLogo)
            imgLogoClick();
        else if (watched == rulItem)
            rulItemClick();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmPopup::imgLogoClick() {
    hide();
}

void TfrmPopup::rulItemClick() {
    if (Session().LoggedIn && OnShowResults)
        QMetaObject::invokeMethod(this, OnShowResults, Qt::QueuedConnection);
    hide();
}

TplPopup::TplPopup(TfrmPopup* form, QString text)
    : Form(form), Link(form->Link()), Text(std::move(text)) {
}

TfrmPopup* TplPopup::Start(QWidget* owner, const QString& text,
                           std::function<void()> onShowResults) {
    auto* form = new TfrmPopup(owner);
    form->OnShowResults = std::move(onShowResults);
    // Shown far off-screen, so it is an open window without being seen until run places it at the
    // corner.
    form->move(-1000, -1000);
    form->show();
    form->SetItemText(text);
    auto* worker = new TplPopup(form, text);
    // The TplPopup object frees itself once its thread ends.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return form;
}

void TplPopup::run() {
    int delaySeconds = 0;
    // ShowAtCorner
    if (!Link->Run([&] {
            TfrmPopup* f = Form;
            if (!f)
                return;
            QScreen* screen = f->screen() ? f->screen() : QGuiApplication::primaryScreen();
            // Without any screen, an 800 x 600 area is assumed.
            const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
            f->Left = area.left() + area.width() - f->width();
            f->Bottom = area.top() + area.height();
            // Starts with height 0 at the work area's bottom, so slide(-3) grows it upward from
            // there.
            f->setGeometry(f->Left, f->Bottom, f->width(), 0);
            f->setVisible(true);
            f->SetItemText(Text);
            f->repaint();
            // Read on the window's thread, inside the same Run call.
            delaySeconds = settings::PopupDelay.Read();
        }))
        return;
    // Each step moves the top by step and changes the height by -step. Going up, the height is
    // capped at FullHeight with the top set from Bottom. Example with a full height of 121: 3, 6,
    // … 120, then 123 is capped to 121 and the loop stops.
    auto slide = [&](int step) {
        for (bool more = true; more;) {
            if (!Link->Run([&] {
                    TfrmPopup* f = Form;
                    if (!f) {
                        more = false;
                        return;
                    }
                    int top = f->y() + step;
                    int height = f->height() - step;
                    if (height > f->FullHeight()) {
                        top = f->Bottom - f->FullHeight();
                        height = f->FullHeight();
                    }
                    if (height < 0)
                        height = 0;
                    f->setGeometry(f->Left, top, f->width(), height);
                    // Going up, continue until the full height is reached. Going down, continue
                    // until the height reaches 0.
                    more = step < 0 ? height < f->FullHeight() : height > 0;
                }))
                return false;
            QThread::msleep(kStepMs);
        }
        return true;
    };
    if (!slide(-3))
        return;
    // A negative delay counts as 0. The wait happens on this thread, not the window's.
    QThread::msleep(static_cast<unsigned long>(std::max(0, delaySeconds)) * 1000);
    bool visible = false;
    if (!Link->Run([&] { visible = Form && Form->isVisible(); }))
        return;
    // A popup already hidden by a click skips the slide down and goes straight to deletion.
    if (visible && !slide(3))
        return;
    // deleteLater runs on the window's thread. The result is ignored because nothing follows.
    Link->Run([&] { // FreeForm
        if (Form)
            Form->deleteLater();
    });
}

} // namespace pelorin::ui
