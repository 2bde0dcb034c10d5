/*
 * Builds the frameless dialog frame the program's dialogs share: a gradient title bar with title
 * and close button, a body panel for the dialog's own content, and a bottom bar with OK and
 * Cancel. OK ends with ResultOk; Cancel, the close button, Escape and reject all end with
 * ResultCancel. The title label is the only handle for moving, with no snapping. Painting adds the
 * rounded border, each resize renews the rounded mask, and each show centres the dialog on its
 * owner.
 */
#include "ui/shell/DialogChrome.h"

#include "ui/shell/Chrome.h"
#include "ui/shell/DropShadow.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pelorin::ui {

TplDialog::TplDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), Mover(new TplWindowMover(this, 0)) {
    InitUiResources();
    // Closing hides the dialog without deleting it, so whoever created it keeps the object.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, theme::kDialogBackground);
    setPalette(colors);
    // Auto-fill paints the palette's window colour behind the panels.
    setAutoFillBackground(true);

    auto* titleBar = new TplGradientPanel(theme::kTitleTop, theme::kTitleBottom, this);
    titleBar->setFixedHeight(kTitleHeight);
    rlbTitle = new QLabel(titleBar);
    QFont titleFont = rlbTitle->font();
    titleFont.setBold(true);
    rlbTitle->setFont(titleFont);
    rlbTitle->setStyleSheet(QStringLiteral("color: white;"));
    rbbClose = new TplPictureButton(TplPictureButton::Face::Flat,
                                    Picture(QStringLiteral("win_close.svg")), {}, titleBar);
    rbbClose->setFixedSize(20, 20);
    rbbClose->setToolTip(QStringLiteral("닫기"));
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(8, 0, 4, 0);
    titleRow->addWidget(rlbTitle, 1);
    titleRow->addWidget(rbbClose);

    rpnBody = new TplGradientPanel(theme::kBodyTop, theme::kBodyBottom, this);

    rpnBottom = new TplGradientPanel(theme::kBarTop, theme::kBarBottom, this);
    rpnBottom->setFixedHeight(kBottomHeight);
    rbbOk =
        new TplPictureButton(TplPictureButton::Face::Plain, {}, QStringLiteral("확인"), rpnBottom);
    rbbCancel =
        new TplPictureButton(TplPictureButton::Face::Plain, {}, QStringLiteral("취소"), rpnBottom);
    rbbOk->setFixedSize(kButtonSize);
    rbbCancel->setFixedSize(kButtonSize);

    auto* column = new QVBoxLayout(this);
    // The 1-pixel margins leave room for the border drawn in paintEvent.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(titleBar);
    column->addWidget(rpnBody, 1);
    column->addWidget(rpnBottom);

    // Only the label moves the dialog; it takes the title bar's stretch, so it covers most of the
    // bar apart from the margins and the close button.
    Mover->AddHandle(rlbTitle);
    TplDropShadow::Attach(this); // where the desktop can draw one
    // The close button goes through reject, giving the same result as Escape.
    connect(rbbClose, &QAbstractButton::clicked, this, &TplDialog::reject);
    connect(rbbOk, &QAbstractButton::clicked, this, [this] { done(ResultOk); });
    connect(rbbCancel, &QAbstractButton::clicked, this, [this] { done(ResultCancel); });
}

void TplDialog::SetTitle(const QString& title) {
    rlbTitle->setText(title);
    setWindowTitle(title);
}

void TplDialog::reject() {
    done(ResultCancel);
}

void TplDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        done(ResultCancel);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        (rbbCancel->hasFocus() ? rbbCancel : rbbOk)->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TplDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The border is painted after the base painting so it lies on top.
    PaintChromeBorder(painter, rect());
}

void TplDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SetRoundedRegion(this, theme::kCornerEllipse, theme::kCornerEllipse);
}

void TplDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred after the base show handling, so every showing is placed anew.
    CentreOnOwner(this);
}

} // namespace pelorin::ui
