/*
 * Builds the help button's drop-down menu, whose entries each open a page of the web host under a
 * fixed path, and wires the help and web-search buttons to it. The event filter keeps where a
 * mouse button went down on the help button, so the click that follows pops the menu up at that
 * point. A click with no kept press pops it below the button. The about entry shows the splash
 * dialog modally, with its close button shown and its links opened through OpenURL.
 */
#include "ui/web/HelpMenu.h"

#include "ui/shell/MainChrome.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Session.h"
#include "ui/shell/Splash.h"
#include "ui/web/Browser.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

namespace pelorin::ui {

TplHelpMenu::TplHelpMenu(TplMainChrome& window) : QMenu(&window), Window(window) {
    H1 = addAction(QStringLiteral("펠로리 도움말(&H)"));
    addSeparator();
    N7 = addAction(QStringLiteral("펠로리 질문/답변(&S)"));
    N8 = addAction(QStringLiteral("펠로리 이용소감/후기(&R)"));
    N10 = addAction(QStringLiteral("장터추가 요청(&A)"));
    addSeparator();
    mnuAbout = addAction(QStringLiteral("펠로리 정보(&A)"));
    connect(H1, &QAction::triggered, this, [this] { OpenPage(QStringLiteral("/pelorin_manual")); });
    connect(N7, &QAction::triggered, this, [this] { OpenPage(QStringLiteral("/pelorin_qna")); });
    connect(N8, &QAction::triggered, this, [this] { OpenPage(QStringLiteral("/user_review")); });
    connect(N10, &QAction::triggered, this, [this] { OpenPage(QStringLiteral("/site_request")); });
    connect(mnuAbout, &QAction::triggered, this, &TplHelpMenu::mnuAboutClick);

    // The menu pops up where the pointer pressed the button, and is the
    // button's context menu as well.
    window.rbbHelp->installEventFilter(this);
    // The press caught by eventFilter comes before this clicked signal, so rbbHelpClick finds its
    // position already kept.
    connect(window.rbbHelp, &QAbstractButton::clicked, this, &TplHelpMenu::rbbHelpClick);
    window.rbbHelp->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click or context-menu key pops the menu at the requested point, mapped from the
    // button's coordinates to the screen's.
    connect(window.rbbHelp, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup(Window.rbbHelp->mapToGlobal(at)); });
    connect(window.rbbGirmsin, &QAbstractButton::clicked, this, &TplHelpMenu::rbbGirmsinClick);
}

bool TplHelpMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Window.rbbHelp && event->type() == QEvent::MouseButtonPress)
        rbbHelpMouseDown(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    // The press is only watched here and passed on, since the button still needs it to produce its
    // click.
    return QMenu::eventFilter(watched, event);
}

void TplHelpMenu::rbbHelpMouseDown(const QPoint& globalPos) {
    HelpDownPos = globalPos;
}

void TplHelpMenu::rbbHelpClick() {
    // Pressed from the keyboard: below the button.
    const QPoint at = HelpDownPos
                          ? *HelpDownPos
                          : Window.rbbHelp->mapToGlobal(Window.rbbHelp->rect().bottomLeft());
    // Cleared so that a later keyboard click, which brings no press, does not reuse an old
    // position.
    HelpDownPos.reset();
    popup(at);
}

void TplHelpMenu::OpenPage(const QString& path) {
    // The wait cursor covers only the OpenURL call; Qt keeps override cursors on a stack, so each
    // set needs its restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenURL(WebHostUrl(path));
    QApplication::restoreOverrideCursor();
}

void TplHelpMenu::rbbGirmsinClick() {
    OpenPage(QStringLiteral("/"));
}

void TplHelpMenu::mnuAboutClick() {
    // The dialog lives on the stack and exec blocks until it closes, so the link connection below
    // ends with it.
    TfrmSplash splash(&Window, WebHostUrl(QStringLiteral("/")));
    splash.rbtClose->show();
    connect(&splash, &TfrmSplash::linkClicked, &splash, [](const QString& url) { OpenURL(url); });
    splash.exec();
}

} // namespace pelorin::ui
