/*
 * Builds the fixed-size about dialog: a picture fills the window, and labels for the name, file
 * version, notice and a home-page link sit over it at fixed positions. An event filter on the
 * picture closes the dialog on mouse release. The link label does not open the page; it re-emits
 * the URL through linkClicked. tmrRefresh fires once, 10 ms after the event loop runs, to repaint
 * the overlay labels, and showEvent centres the dialog on its owner.
 */
#include "ui/shell/Splash.h"

#include "platform/FileVersion.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace pelorin::ui {

namespace {

// A pointSize of 0 or less keeps the label's default size. The translucent attribute and
// transparent background let the picture show through behind the text.
QLabel* TextLabel(QWidget* parent, int pointSize, bool bold) {
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(theme::kSplashText.name()));
    QFont font = label->font();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

TfrmSplash::TfrmSplash(QWidget* owner, const QString& homeUrl, const QString& programPath)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("펠로리 정보")); // as the help menu names it
    setFixedSize(kSize);
    imgSplash = new QLabel(this);
    // rect() already has kSize here because setFixedSize runs first, so the picture covers the
    // whole dialog.
    imgSplash->setGeometry(rect());
    imgSplash->setPixmap(PicturePixmap(QStringLiteral("splash.svg"), kSize));
    imgSplash->setToolTip(QStringLiteral("폼을 닫으시려면 폼 아무곳이나 클릭하세요. ^^"));
    imgSplash->installEventFilter(this);

    auto* name = new QLabel(QStringLiteral("펠로리"), this);
    name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont nameFont = name->font();
    nameFont.setPointSize(20);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setGeometry(80, 12, 260, 40);
    // Clicks on the name label pass through to the widget beneath it.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);

    // An empty programPath means the running program's own file.
    const QString path = programPath.isEmpty() ? platform::RunningProgramPath() : programPath;
    rlbVersion = TextLabel(this, 10, true);
    rlbVersion->setText(QStringLiteral("Version : ") +
                        QString::fromStdString(platform::GetFileVersionString(path)));
    rlbVersion->setGeometry(24, 84, 312, 22);

    rlbTitle = TextLabel(this, 0, false);
    rlbTitle->setText(QStringLiteral("중고물품 전문 검색엔진 펠로리\n"
                                     "여러 중고장터의 물품을 한 번에 찾아 드립니다."));
    rlbTitle->setGeometry(24, 112, 312, 44);

    rulURL = TextLabel(this, 0, false);
    // The escaped URL fills both %1 places, the href and the visible text; %2 is the link colour.
    rulURL->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2;\">%1</a>")
                        .arg(homeUrl.toHtmlEscaped(), theme::kSplashText.name()));
    rulURL->setTextFormat(Qt::RichText);
    rulURL->setCursor(Qt::PointingHandCursor);
    rulURL->setGeometry(24, 164, 240, 20);
    connect(rulURL, &QLabel::linkActivated, this, &TfrmSplash::linkClicked);

    rbtClose = new QPushButton(QStringLiteral("닫기"), this);
    rbtClose->setGeometry(kSize.width() - 84, kSize.height() - 36, 68, 24);
    // The close button is created hidden, and nothing in this file shows it.
    rbtClose->hide();
    connect(rbtClose, &QPushButton::clicked, this, &QDialog::accept);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(10);
    connect(tmrRefresh, &QTimer::timeout, this, &TfrmSplash::tmrRefreshTimer);
    tmrRefresh->start();
}

void TfrmSplash::tmrRefreshTimer() {
    // The timer stops on its first timeout, so the repaint happens once.
    tmrRefresh->stop();
    rlbVersion->update();
    rlbTitle->update();
    rulURL->update();
}

bool TfrmSplash::eventFilter(QObject* watched, QEvent* event) {
    // The dialog closes on release rather than press, and returning true consumes the event.
    if (watched == imgSplash && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSplash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring runs after the base handler has processed the show.
    CentreOnOwner(this);
}

} // namespace pelorin::ui
