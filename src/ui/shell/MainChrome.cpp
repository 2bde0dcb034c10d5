/*
 * Builds the main window's frame as one vertical column: top bar, hidden search panel, banner, tab
 * bar, body and status bar. Pages are widgets in the rpnNormal stack, recorded by index in Pages.
 * SwitchPage brings a page forward and updates the watch tree, the latched page button and the tab
 * bar, then emits pageSwitched. The maximised state lives in rbbMaximize1's Tag. Column widths are
 * kept per registered list header in Widths, which LoadWindowLayout and SaveWindowLayout move to
 * and from the settings. Logout and WMServerError return the member buttons and the session to the
 * anonymous state.
 */
#include "ui/shell/MainChrome.h"

#include "ui/shell/Chrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/Resources.h"
#include "ui/shell/ServerErrors.h"
#include "ui/shell/Session.h"
#include "ui/shell/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace pelorin::ui {

namespace {

// Fixed pixel sizes of the column's rows. With the search panel hidden the fixed rows plus the
// 1-pixel margins take 1+116+100+22+20+1 = 260 pixels, and the body gets the rest.
constexpr int kTopBarHeight = 116;
constexpr int kSearchPanelHeight = 73;
constexpr int kBannerHeight = 100;
constexpr int kTabBarHeight = 22;
constexpr int kStatusBarHeight = 20;
constexpr int kStateFieldWidth = 160;
constexpr int kTreeWidth = 160;
constexpr int kBodyMargin = 3;
constexpr int kSnapDistance = 30;

// A 20x20 flat picture button for the top-right row, with its tooltip.
TplPictureButton* WindowButton(const char* picture, const QString& hint, QWidget* parent) {
    auto* button = new TplPictureButton(TplPictureButton::Face::Flat,
                                        Picture(QString::fromLatin1(picture)), {}, parent);
    button->setFixedSize(20, 20);
    button->setToolTip(hint);
    return button;
}

// Fixed at its own size hint, so the row's stretch never widens a page button.
TplPictureButton* PageButtonWith(const char* picture, const QString& caption, QWidget* parent) {
    auto* button = new TplPictureButton(TplPictureButton::Face::Page,
                                        Picture(QString::fromLatin1(picture)), caption, parent);
    button->setFixedSize(button->sizeHint());
    return button;
}

// A text-only button with no picture, 64x20.
TplPictureButton* MemberButton(const QString& caption, QWidget* parent) {
    auto* button = new TplPictureButton(TplPictureButton::Face::Plain, {}, caption, parent);
    button->setFixedSize(64, 20);
    return button;
}

QLabel* StatusField(QWidget* parent) {
    auto* field = new QLabel(parent);
    field->setContentsMargins(6, 0, 6, 0);
    // The right border separates each status field from the next.
    field->setStyleSheet(
        QStringLiteral("QLabel { border-right: 1px solid #c4c4c4; color: #333; }"));
    return field;
}

} // namespace

TplMainChrome::TplMainChrome(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // Runs first, before the Picture and PicturePixmap lookups that follow.
    InitUiResources();
    setObjectName(QStringLiteral("TfrmplPelorin"));
    setWindowTitle(QStringLiteral("펠로리 - 중고물품 전문 검색엔진"));
    setWindowIcon(Picture(QStringLiteral("app.svg")));
    setMinimumSize(kMinimumSize);
    // The window's background is filled from the theme colour, because the window is frameless and
    // paints itself.
    QPalette colors = palette();
    colors.setColor(QPalette::Window, theme::kWindowBackground);
    setPalette(colors);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    // Keeps the child widgets one pixel inside the window's edge, where paintEvent draws the
    // outline.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    // Has to run before the next line, because it creates imgTopBackground.
    BuildTopBar();
    column->addWidget(imgTopBackground);

    rpnSearch = new QWidget(this);
    rpnSearch->setFixedHeight(kSearchPanelHeight);
    rpnSearch->hide();
    column->addWidget(rpnSearch);
    rpnBanner = new QWidget(this);
    rpnBanner->setFixedHeight(kBannerHeight);
    column->addWidget(rpnBanner);
    rpnSearchTab = new QWidget(this);
    rpnSearchTab->setFixedHeight(kTabBarHeight);
    column->addWidget(rpnSearchTab);

    BuildBody();
    auto* body = new QWidget(this);
    body->setLayout(BodyLayout);
    // Stretch 1: the body takes all height left over by the fixed-height rows.
    column->addWidget(body, 1);
    BuildStatusBar();
    column->addWidget(rpnState);

    Mover = new TplWindowMover(this, kSnapDistance);
    // The window cannot be dragged while maximised, and double-clicking a handle toggles maximise.
    Mover->CanMove = [this] { return !IsMaximised(); };
    Mover->DoubleClicked = [this] { FormDblClick(); };
    // The handles must already exist here, which is why the mover is set up only after
    // BuildTopBar.
    Mover->AddHandle(this);
    Mover->AddHandle(imgTopBackground);
    Mover->AddHandle(imgLogo);

    connect(rbbMinimize, &QAbstractButton::clicked, this, &TplMainChrome::rbbMinimizeClick);
    connect(rbbMaximize0, &QAbstractButton::clicked, this, &TplMainChrome::rbbMaximize0Click);
    connect(rbbMaximize1, &QAbstractButton::clicked, this, &TplMainChrome::rbbMaximize1Click);
    connect(rbbMaximize2, &QAbstractButton::clicked, this, &TplMainChrome::rbbMaximize2Click);
    // The lambda calls the virtual handler, so a subclass's override runs.
    connect(rbbClose, &QAbstractButton::clicked, this, [this] { rbbCloseClick(); });
    connect(rbbNormal, &QAbstractButton::clicked, this, &TplMainChrome::rbbNormalClick);
    connect(rbbConfig, &QAbstractButton::clicked, this, &TplMainChrome::rbbConfigClick);

    // Every widget's mouse events in the application pass through eventFilter, which keeps only
    // those belonging to this window, for edge resizing.
    qApp->installEventFilter(this);
}

TplMainChrome::~TplMainChrome() {
    // If the edge-resize cursor is still pushed, it is popped so it does not outlive the window.
    if (EdgeCursor)
        QApplication::restoreOverrideCursor();
}

void TplMainChrome::BuildTopBar() {
    imgTopBackground = new TplGradientPanel(theme::kBodyTop, theme::kBodyBottom, this);
    imgTopBackground->setFixedHeight(kTopBarHeight);
    auto* rows = new QVBoxLayout(imgTopBackground);
    rows->setContentsMargins(8, 4, 6, 4);
    rows->setSpacing(2);

    // Row 1: logo, member buttons, options and help, window buttons.
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    imgLogo = new QLabel(imgTopBackground);
    imgLogo->setText(
        QStringLiteral("<span style=\"color:white; font-size:15pt; font-weight:bold;\">"
                       "펠로리</span>"
                       "<span style=\"color:#dfe8f4; font-size:9pt;\">"
                       "&nbsp;&nbsp;중고물품 전문 검색엔진</span>"));
    imgLogo->setTextFormat(Qt::RichText);
    auto* logoPicture = new QLabel(imgTopBackground);
    logoPicture->setPixmap(PicturePixmap(QStringLiteral("app.svg"), QSize(22, 22)));
    // Clicks pass through the picture to imgTopBackground, which is a move handle.
    logoPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(logoPicture);
    first->addWidget(imgLogo);
    first->addStretch(1);
    rlbEmail = new QLabel(imgTopBackground);
    rlbEmail->setStyleSheet(QStringLiteral("color: white;"));
    rbbLogin = MemberButton(QStringLiteral("로그인"), imgTopBackground);
    rbbJoin = MemberButton(QStringLiteral("회원가입"), imgTopBackground);
    rbbLogout = MemberButton(QStringLiteral("로그아웃"), imgTopBackground);
    rbbEdit = MemberButton(QStringLiteral("정보수정"), imgTopBackground);
    rbbConfig = WindowButton("config.svg", QStringLiteral("환경설정"), imgTopBackground);
    rbbHelp = WindowButton("help.svg", QStringLiteral("도움말"), imgTopBackground);
    // All four member buttons are added here; ShowMemberButtons later hides the pair that does not
    // apply.
    for (QWidget* w : {static_cast<QWidget*>(rlbEmail), static_cast<QWidget*>(rbbLogin),
                       static_cast<QWidget*>(rbbJoin), static_cast<QWidget*>(rbbLogout),
                       static_cast<QWidget*>(rbbEdit), static_cast<QWidget*>(rbbConfig),
                       static_cast<QWidget*>(rbbHelp)})
        first->addWidget(w);
    first->addSpacing(10);
    rbbMinimize = WindowButton("win_minimize.svg", QStringLiteral("화면 최소화"), imgTopBackground);
    rbbMaximize0 =
        WindowButton("win_vertical.svg", QStringLiteral("화면 세로길이 최대화"), imgTopBackground);
    rbbMaximize1 =
        WindowButton("win_maximize.svg", QStringLiteral("화면 최대화"), imgTopBackground);
    rbbMaximize2 = WindowButton("win_restore.svg", QStringLiteral("화면 원위치"), imgTopBackground);
    rbbClose = WindowButton("win_close.svg", QStringLiteral("화면 닫기"), imgTopBackground);
    // rbbMaximize2 lies exactly where rbbMaximize1 is: one shows at a time.
    auto* maximise = new QStackedWidget(imgTopBackground);
    maximise->setFixedSize(20, 20);
    maximise->addWidget(rbbMaximize1);
    maximise->addWidget(rbbMaximize2);
    first->addWidget(rbbMinimize);
    first->addWidget(rbbMaximize0);
    first->addWidget(maximise);
    first->addWidget(rbbClose);
    rows->addLayout(first);

    // Row 2: the view buttons.
    auto* second = new QHBoxLayout;
    second->setSpacing(2);
    rbbNormal = PageButtonWith("page_normal.svg", QStringLiteral("물품검색"), imgTopBackground);
    rbbAlarm = PageButtonWith("page_alarm.svg", QStringLiteral("장터감시"), imgTopBackground);
    rbbInterest = PageButtonWith("page_interest.svg", QStringLiteral("관심물품"), imgTopBackground);
    rbbCheat = PageButtonWith("page_cheat.svg", QStringLiteral("더치트"), imgTopBackground);
    rbbDonationItem =
        PageButtonWith("page_donation.svg", QStringLiteral("기부물품"), imgTopBackground);
    rbbGirmsin = PageButtonWith("page_web.svg", QStringLiteral("웹검색"), imgTopBackground);
    for (TplPictureButton* b : {rbbNormal, rbbAlarm, rbbInterest, rbbCheat, rbbDonationItem})
        second->addWidget(b);
    second->addStretch(1);
    second->addWidget(rbbGirmsin);
    rows->addLayout(second);

    // Row 3: the keyword row, filled by the search part.
    rpnKeyword = new QWidget(imgTopBackground);
    rpnKeyword->setFixedHeight(26);
    rows->addWidget(rpnKeyword);
}

void TplMainChrome::BuildBody() {
    // Created without a parent; the constructor installs it on the body widget.
    BodyLayout = new QHBoxLayout;
    BodyLayout->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyMargin);
    BodyLayout->setSpacing(0);
    rpnAlarmTree = new QWidget(this);
    // Zero width and hidden until SwitchPage selects the watch page.
    rpnAlarmTree->setFixedWidth(0);
    rpnAlarmTree->hide(); // shown with the watch page only
    rpnNormal = new QStackedWidget(this);
    auto* empty = new QWidget(rpnNormal);
    empty->setAutoFillBackground(true);
    QPalette white = empty->palette();
    white.setColor(QPalette::Window, Qt::white);
    empty->setPalette(white);
    // Index 0 is a blank white page, shown until a page widget is set.
    rpnNormal->addWidget(empty);
    BodyLayout->addWidget(rpnAlarmTree);
    BodyLayout->addWidget(rpnNormal, 1);
}

void TplMainChrome::BuildStatusBar() {
    rpnState = new TplGradientPanel(theme::kBarTop, theme::kBarBottom, this);
    rpnState->setFixedHeight(kStatusBarHeight);
    auto* fields = new QHBoxLayout(rpnState);
    fields->setContentsMargins(4, 0, 6, 0);
    fields->setSpacing(0);
    rfsState = StatusField(rpnState);
    rfsState->setFixedWidth(kStateFieldWidth);
    rfsNotice = StatusField(rpnState);
    rfsNotice->setToolTip(QStringLiteral("클릭하시면 해당 웹페이지로 이동합니다."));
    rfsNotice->setCursor(Qt::PointingHandCursor);
    rmbAlarmState = new QToolButton(rpnState);
    rmbAlarmState->setAutoRaise(true);
    rmbAlarmState->setPopupMode(QToolButton::InstantPopup);
    // Two pixels shorter than the 20-pixel bar so it fits inside it.
    rmbAlarmState->setFixedHeight(kStatusBarHeight - 2);
    rfsAlarmCount = new QLabel(rpnState);
    rfsAlarmCount->setCursor(Qt::PointingHandCursor);
    rfsAlarmCount->setStyleSheet(
        QStringLiteral("color: %1; padding: 0 4px;").arg(theme::kAlarmCount.name()));
    fields->addWidget(rfsState);
    // The notice field takes all width not used by the other fields.
    fields->addWidget(rfsNotice, 1);
    fields->addWidget(rmbAlarmState);
    fields->addWidget(rfsAlarmCount);
}

// --- Pages

void TplMainChrome::SetPageWidget(int page, QWidget* widget) {
    // Out-of-range pages and null widgets are ignored.
    if (page < 0 || page >= kPageCount || !widget)
        return;
    // A widget already in the stack is not added again, so one widget can be set for several
    // pages.
    if (rpnNormal->indexOf(widget) < 0)
        rpnNormal->addWidget(widget);
    Pages[page] = widget;
    // Shown at once only when its page is the current one; otherwise SwitchPage shows it later.
    if (page == CurrentPageIndex)
        rpnNormal->setCurrentWidget(widget);
}

QWidget* TplMainChrome::PageWidget(int page) const {
    return page >= 0 && page < kPageCount ? Pages[page] : nullptr;
}

TplPictureButton* TplMainChrome::PageButton(int page) const {
    switch (page) {
    case PageNormal:
        return rbbNormal;
    case PageAlarm:
        return rbbAlarm;
    case PageInterest:
        return rbbInterest;
    case PageDonation:
        return rbbDonationItem;
    case PageCheat:
        return rbbCheat;
    default:
        return nullptr;
    }
}

void TplMainChrome::SwitchPage(int page) {
    // Switching to the page already shown does nothing and emits no signal.
    if (page == CurrentPageIndex || page < 0 || page >= kPageCount)
        return;
    CurrentPageIndex = page;
    const bool watchPage = page == PageAlarm;
    // Example, page 1: the tree becomes 160 wide and visible, the body spacing becomes 3, and the
    // tab bar hides. Any other page gets width 0 and spacing 0.
    rpnAlarmTree->setFixedWidth(watchPage ? kTreeWidth : 0);
    // Hidden, not only narrow: the Tab key must not land on the tree, whose
    // selection puts conditions into the search bar.
    rpnAlarmTree->setVisible(watchPage);
    BodyLayout->setSpacing(watchPage ? kBodyMargin : 0);
    // Pages 0 to 4 all map to buttons, so PageButton never returns null inside this loop.
    for (int p = 0; p < kPageCount; ++p)
        PageButton(p)->SetLatched(p == page);
    // The result tabs show only on pages 0, 3 and 4.
    rpnSearchTab->setVisible(page == PageNormal || page == PageDonation || page == PageCheat);
    // A page with no widget set leaves the stack as it was.
    if (Pages[page])
        rpnNormal->setCurrentWidget(Pages[page]);
    emit pageSwitched(page);
}

// --- Layout

void TplMainChrome::LoadWindowLayout() {
    // The saved geometry is fitted to the current screen and the minimum size before it is
    // applied.
    setGeometry(LoadWindowGeometry(CurrentScreenGeometry(), minimumSize()));
    Widths = LoadColumnWidths();
    ApplyColumnWidths();
}

void TplMainChrome::SaveWindowLayout() {
    SaveWindowGeometry(geometry());
    // Reads the current width of each stored column back from every registered header. Lists with
    // no header keep their loaded widths.
    for (int list = 0; list < kListCount; ++list)
        if (QHeaderView* header = ListHeaders[list])
            for (int column = 0; column < StoredColumnCount(list); ++column)
                Widths[list][column] = header->sectionSize(kFirstStoredColumn + column);
    SaveColumnWidths(Widths);
}

void TplMainChrome::RegisterListHeader(int list, QHeaderView* header) {
    if (list < 0 || list >= kListCount)
        return;
    ListHeaders[list] = header;
    // std::min only ever lowers the minimum, so the fixed leading columns can be as narrow as
    // kFixedColumnWidth.
    if (header)
        header->setMinimumSectionSize(std::min(header->minimumSectionSize(), kFixedColumnWidth));
    // Applies the stored widths at once, so a header registered after LoadWindowLayout still gets
    // them.
    ApplyColumnWidths();
}

void TplMainChrome::ApplyColumnWidths() {
    for (int list = 0; list < kListCount; ++list) {
        QHeaderView* header = ListHeaders[list];
        if (!header)
            continue;
        // Columns before kFirstStoredColumn always get kFixedColumnWidth; their widths are never
        // stored.
        for (int column = 0; column < kFirstStoredColumn && column < header->count(); ++column)
            header->resizeSection(column, kFixedColumnWidth);
        const int subject = SubjectColumn(list);
        if (subject < header->count())
            header->setSectionResizeMode(subject, QHeaderView::Interactive);
        for (int column = 0; column < StoredColumnCount(list); ++column)
            if (kFirstStoredColumn + column < header->count())
                header->resizeSection(kFirstStoredColumn + column, Widths[list][column]);
        // Maximised, the subject takes the spare width; the stored widths stay
        // for when the window is restored.
        if (subject < header->count() && IsMaximised())
            header->setSectionResizeMode(subject, QHeaderView::Stretch);
    }
}

void TplMainChrome::PrepareMainWindow() {
    // Resets to the not-maximised state: Tag 0, with the maximise button in front.
    rbbMaximize1->Tag = 0;
    static_cast<QStackedWidget*>(rbbMaximize1->parentWidget())->setCurrentWidget(rbbMaximize1);
    rlbEmail->clear();
    ShowMemberButtons(false);
    for (int p = 0; p < kPageCount; ++p)
        PageButton(p)->SetLatched(p == CurrentPageIndex);
    rfsNotice->clear();
    rfsAlarmCount->clear();
    rfsState->clear();
}

bool TplMainChrome::IsMaximised() const {
    // Tag 1 is set by rbbMaximize1Click; Tag 0 by rbbMaximize2Click and PrepareMainWindow.
    return rbbMaximize1->Tag == 1;
}

bool TplMainChrome::IsVerticallyMaximised() const {
    return rbbMaximize0->Tag == 1;
}

void TplMainChrome::rbbCloseClick() {
    close();
}

void TplMainChrome::rbbNormalClick() {
    SwitchPage(PageNormal);
}

void TplMainChrome::rbbConfigClick() {
    // Does nothing when the window was built without an options part.
    if (Parts.Options)
        Parts.Options->ShowOptions();
}

// --- Session reports

void TplMainChrome::WMServerError(int errorCode) {
    // Pops every pushed override cursor before the modal message, and again afterwards, so none
    // pushed during the message box or the logout remains.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    const TplServerErrorReport report = ServerErrorReport(errorCode);
    ShowMessageBox(this, report.Message);
    if (report.LogsOut)
        Logout();
    rfsState->clear();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TplMainChrome::ShowMemberButtons(bool member) {
    rbbLogin->setVisible(!member);
    rbbJoin->setVisible(!member);
    rlbEmail->setVisible(member);
    rbbLogout->setVisible(member);
    rbbEdit->setVisible(member);
}

void TplMainChrome::Logout() {
    rlbEmail->clear();
    ShowMemberButtons(false);
    // Every part is told before the session is cleared.
    for (WindowPart* part : Parts.Steps)
        part->LoggedOut();
    TplSession& session = Session();
    session.LoggedIn = false;
    // "0" is the member ID used for nobody.
    session.MemberID = "0";
    session.MemberEmail.clear();
    // Does nothing if the normal page is already shown.
    SwitchPage(PageNormal);
}

} // namespace pelorin::ui
