// The search part's widgets and how they join the main window.
#include "ui/search/SearchPart.h"

#include "core/common/SettingsTable.h"
#include "ui/search/DetailControls.h"
#include "ui/search/ListIcons.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultTabs.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pelorin::ui {

namespace {

// Interval of tmrState, which the constructor starts only after every widget and connection
// exists, so its first tick never meets a half-built part.
constexpr int kStateIntervalMs = 700;
// Interval of tmrSearch; the constructor sets it but does not start this timer.
constexpr int kSearchPauseMs = 1000;
// Fixed height of rpnSearchInfo, which holds three one-line labels (rlbKD, rlbSearchInfo,
// rlbDetailSearch) between 3-pixel top and bottom margins.
constexpr int kSearchInfoHeight = 56;
// The object name that the constructor gives the part and that Of searches for among the window's
// direct children; both must use the same name.
const char* const kPartName = "TplSearchPart";

// A width of 0 or less keeps the button's size-hint width, and the height is always 21.
// PlainButton("초기화", panel, 60) is 60x21, while rbbCheat1 gets no width and so is as wide as its
// caption needs.
TplPictureButton* PlainButton(const QString& caption, QWidget* parent, int width = 0) {
    auto* button = new TplPictureButton(TplPictureButton::Face::Plain, {}, caption, parent);
    button->setFixedSize(width > 0 ? width : button->sizeHint().width(), 21);
    return button;
}

// Icon-only 20x20 button with a tooltip. Tab focus lets the keyboard reach it, but a mouse click
// does not take focus away from the list.
TplPictureButton* FlatButton(const QString& picture, const QString& hint, QWidget* parent) {
    auto* button =
        new TplPictureButton(TplPictureButton::Face::Flat, SearchPicture(picture), {}, parent);
    button->setFixedSize(20, 20);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::TabFocus); // an action of the page, not chrome
    return button;
}

// A legend entry: a disabled button that keeps its colours.
QToolButton* LegendButton(int image, const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    QIcon icon;
    icon.addPixmap(ListImage(image), QIcon::Normal);
    icon.addPixmap(ListImage(image), QIcon::Disabled);
    button->setIcon(icon);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setEnabled(false);
    button->setStyleSheet(QStringLiteral("QToolButton:disabled { color: #444; }"));
    return button;
}

} // namespace

// Order matters. The Build* steps create every widget, then the timers are made, and only then
// does Connect wire them, because it reads all these pointers. The keys, the placeholder tab, the
// saved conditions and the keyword history follow, and the state timer starts last.
TplSearchPart::TplSearchPart(TplMainChrome& window) : QObject(&window), Window(window) {
    setObjectName(QString::fromLatin1(kPartName));
    InitSearchResources();
    BuildSearchBar();
    BuildDetailPanel();
    BuildSearchInfoPanel();
    BuildTabBar();
    BuildResultPage();

    tmrState = new QTimer(this);
    tmrState->setInterval(kStateIntervalMs);
    tmrSearch = new QTimer(this);
    tmrSearch->setInterval(kSearchPauseMs);
    // Must follow every Build* call and both timer creations; a sender still unset at this point
    // would leave that connection unmade.
    Connect();
    BuildKeys();
    // Forwards only QCheckBox::clicked, so user clicks reach listeners but
    // SetAssignedMarketSearch, which uses setChecked, emits nothing here.
    connect(rcbAssignedMarket, &QCheckBox::clicked, this, &TplSearchPart::assignedMarketClicked);
    // The first tick focuses the keyword row; typing belongs in the box.
    Window.rpnKeyword->setFocusProxy(rcbKeyword);

    // Tab 0 starts as a placeholder with a null job; CurrentJob returns null while rtcNormal still
    // reports FirstIsPlaceholder.
    rtcNormal->InsertResultTab(0, TplResultTabBar::NewSearchCaption(), nullptr);
    LoadDetailConditions();
    LoadKeywordHistory();
    // A stored value of 0 runs the rbtSearchInfo click handler once, as if the user had pressed
    // the button at startup.
    if (settings::ShowSearchInfo.Read() == 0)
        rbtSearchInfoClick();
    tmrState->start();
}

TplSearchPart::~TplSearchPart() = default;

// The search looks only at direct children, and the constructor makes the window the part's
// QObject parent, so an installed part is found. It returns null when no child has kPartName.
TplSearchPart* TplSearchPart::Of(const TplMainChrome& window) {
    return window.findChild<TplSearchPart*>(QString::fromLatin1(kPartName),
                                            Qt::FindDirectChildrenOnly);
}

void TplSearchPart::BuildSearchBar() {
    QWidget* row = Window.rpnKeyword;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    rcbSearch = new QComboBox(row);
    rcbSearch->setObjectName(QStringLiteral("rcbSearch"));
    // Index 0 is the goods search and index 1 the fraud-service search, so code reading rcbSearch
    // depends on this order.
    rcbSearch->addItems({QStringLiteral("물품"), QStringLiteral("더치트")});
    rcbSearch->setFixedWidth(70);
    rcbKeyword = new QComboBox(row);
    rcbKeyword->setObjectName(QStringLiteral("rcbKeyword"));
    rcbKeyword->setEditable(true);
    // NoInsert keeps Qt from appending typed text to the list, leaving the entries to the keyword
    // history that LoadKeywordHistory fills.
    rcbKeyword->setInsertPolicy(QComboBox::NoInsert);
    // The list shows as many rows as the history can hold, so a full history opens without a
    // scroll bar.
    rcbKeyword->setMaxVisibleItems(static_cast<int>(search::KeywordHistory::kMax));
    rcbKeyword->setMinimumWidth(240);
    // Both the combo and its line edit are filtered because key presses go to whichever of them
    // has focus; eventFilter handles Return for either.
    rcbKeyword->installEventFilter(this);
    rcbKeyword->lineEdit()->installEventFilter(this);
    rbbSearch = new TplPictureButton(TplPictureButton::Face::Plain,
                                     SearchPicture(QStringLiteral("search.svg")),
                                     QStringLiteral("검색"), row);
    rbbSearch->setObjectName(QStringLiteral("rbbSearch"));
    rbbSearch->setFixedSize(70, 22);
    rcbAssignedMarket = new QCheckBox(QStringLiteral("장터 지정검색"), row);
    rcbAssignedMarket->setStyleSheet(QStringLiteral("color: white;"));
    rbbDetailSearch = PlainButton(QStringLiteral("상세검색 ▼"), row, 90);
    // Only the ▼ button is visible at start, so the bar shows one of the pair.
    rbbDetailSearch1 = PlainButton(QStringLiteral("상세검색 ▲"), row, 90);
    rbbDetailSearch1->hide();
    line->addWidget(rcbSearch);
    line->addWidget(rcbKeyword, 1);
    line->addWidget(rbbSearch);
    line->addWidget(rcbAssignedMarket);
    // With stretch 0 this spacer takes free width only when the keyword combo, stretch 1, does
    // not, so the keyword box normally gets the room.
    line->addStretch(0);
    line->addWidget(rbbDetailSearch);
    line->addWidget(rbbDetailSearch1);
}

void TplSearchPart::BuildDetailPanel() {
    QWidget* panel = Window.rpnSearch;
    panel->setAutoFillBackground(true);
    // The panel paints its own background from its palette only because autoFillBackground is set
    // just above.
    QPalette light = panel->palette();
    light.setColor(QPalette::Window, QColor(246, 246, 246));
    panel->setPalette(light);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 3, 8, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);

    // First line: categories, prices, reset.
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    rcbC1 = new QComboBox(panel);
    rcbC1->setObjectName(QStringLiteral("rcbC1"));
    rcbC1->setMinimumWidth(110);
    rcbC2 = new QComboBox(panel);
    rcbC2->setObjectName(QStringLiteral("rcbC2"));
    rcbC2->setMinimumWidth(110);
    rnePrice1 = new TplPriceEdit(panel);
    rnePrice1->setObjectName(QStringLiteral("rnePrice1"));
    rnePrice2 = new TplPriceEdit(panel);
    rnePrice2->setObjectName(QStringLiteral("rnePrice2"));
    for (TplPriceEdit* price : {rnePrice1, rnePrice2})
        price->setFixedWidth(88);
    rcbPrice = new QCheckBox(QStringLiteral("가격명시"), panel);
    rbbSearchClear = PlainButton(QStringLiteral("초기화"), panel, 60);
    rbbSearchClear->setToolTip(QStringLiteral("검색조건 초기화"));
    first->addWidget(new QLabel(QStringLiteral("카테고리"), panel));
    first->addWidget(rcbC1);
    first->addWidget(rcbC2);
    first->addSpacing(10);
    first->addWidget(new QLabel(QStringLiteral("가격"), panel));
    first->addWidget(rnePrice1);
    first->addWidget(new QLabel(QStringLiteral("원 ~"), panel));
    first->addWidget(rnePrice2);
    first->addWidget(new QLabel(QStringLiteral("원"), panel));
    first->addWidget(rcbPrice);
    first->addStretch(1);
    first->addWidget(rbbSearchClear);
    // The first line spans one grid column per detail condition, that is the full width of the
    // caption and combo rows below it.
    grid->addLayout(first, 0, 0, 1, int(search::kDetailConditionCount));

    // Below: the eight detail conditions, caption over combo.
    rlbList = new TplDetailList(&Window);
    for (std::size_t i = 0; i < search::kDetailConditionCount; ++i) {
        const search::DetailCondition& c = search::kDetailConditions[i];
        auto* caption = new QToolButton(panel);
        // The caption is a string_view, which need not end in a null byte, so its data and size
        // are passed explicitly.
        QString text = QString::fromUtf8(c.caption.data(), int(c.caption.size()));
        // Only the fraud-service caption gets the service host added after its text.
        if (i == search::DC_CHEAT)
            text += QStringLiteral("(thecheat.co.kr)");
        caption->setText(text);
        caption->setAutoRaise(true);
        caption->setFixedHeight(16);
        caption->setFocusPolicy(Qt::NoFocus); // a caption, not a stop of the Tab key
        caption->setStyleSheet(QStringLiteral("QToolButton { color: #3f69a5; font-size: 8pt; }"));
        // Captions are filtered so that the Enter check in eventFilter can hide an open detail
        // list.
        caption->installEventFilter(this);
        auto* combo = new TplDetailCombo(panel);
        combo->setObjectName(QString::fromUtf8(c.combo.data(), int(c.combo.size())));
        // Only the first itemCount entries of c.items become combo items, and then defaultIndex
        // selects the starting one.
        for (int item = 0; item < c.itemCount; ++item) {
            const std::string_view t = c.items[static_cast<std::size_t>(item)];
            combo->addItem(QString::fromUtf8(t.data(), int(t.size())));
        }
        combo->setCurrentIndex(c.defaultIndex);
        combo->setMinimumWidth(i == search::DC_CHEAT ? 120 : 70);
        DetailCaptions[i] = caption;
        DetailCombos[i] = combo;
        // Captions go in grid row 1 and combos in row 2, with column i matching index i of
        // DetailCombos and DetailCaptions.
        grid->addWidget(caption, 1, int(i), Qt::AlignLeft);
        grid->addWidget(combo, 2, int(i));
    }
    DetailCombos[search::DC_RANK]->setEnabled(false); // market rank is not offered
    // The panel and the top background are watched so that the mouse entering either one hides the
    // detail list (see eventFilter).
    panel->installEventFilter(this);
    Window.imgTopBackground->installEventFilter(this);
}

// Swaps rpnNormal out of its parent's layout for a new column, then stacks the info panel above
// rpnNormal. replaceWidget must come before stack->addWidget(pages), because the latter reparents
// pages. The body must already have a layout that holds rpnNormal.
void TplSearchPart::BuildSearchInfoPanel() {
    // The panel sits above the page area, across every page.
    QWidget* pages = Window.rpnNormal;
    QWidget* body = pages->parentWidget();
    auto* column = new QWidget(body);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    body->layout()->replaceWidget(pages, column);
    rpnSearchInfo = new QWidget(column);
    rpnSearchInfo->setObjectName(QStringLiteral("rpnSearchInfo"));
    rpnSearchInfo->setFixedHeight(kSearchInfoHeight);
    rpnSearchInfo->setAutoFillBackground(true);
    QPalette white = rpnSearchInfo->palette();
    white.setColor(QPalette::Window, Qt::white);
    rpnSearchInfo->setPalette(white);
    auto* lines = new QVBoxLayout(rpnSearchInfo);
    lines->setContentsMargins(8, 3, 8, 3);
    lines->setSpacing(1);
    rlbKD = new QLabel(rpnSearchInfo);
    rlbKD->setStyleSheet(QStringLiteral("color: #24426e; font-weight: bold;"));
    rlbSearchInfo = new QLabel(rpnSearchInfo);
    rlbDetailSearch = new QLabel(rpnSearchInfo);
    for (QLabel* label : {rlbKD, rlbSearchInfo, rlbDetailSearch}) {
        // Plain text shows a keyword containing markup characters literally instead of as rich
        // text.
        label->setTextFormat(Qt::PlainText);
        lines->addWidget(label);
    }
    stack->addWidget(rpnSearchInfo);
    // Stretch 1 gives all spare height to the pages, while rpnSearchInfo keeps its fixed 56
    // pixels.
    stack->addWidget(pages, 1);
}

void TplSearchPart::BuildTabBar() {
    QWidget* bar = Window.rpnSearchTab;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(3, 0, 3, 0);
    line->setSpacing(2);
    rtcNormal = new TplResultTabBar(bar);
    rbbCloseAllTab =
        FlatButton(QStringLiteral("close_all.svg"), QStringLiteral("검색결과탭 전부 닫기"), bar);
    rbtSearchInfo = new QToolButton(bar);
    rbtSearchInfo->setObjectName(QStringLiteral("rbtSearchInfo"));
    rbtSearchInfo->setText(QStringLiteral("↑"));
    rbtSearchInfo->setToolTip(QStringLiteral("검색조건 감추기"));
    rbtSearchInfo->setAutoRaise(true);
    rbtSearchInfo->setFixedSize(20, 20);
    line->addWidget(rtcNormal, 1);
    line->addWidget(rbbCloseAllTab);
    line->addWidget(rbtSearchInfo);
}

void TplSearchPart::BuildResultPage() {
    // One page widget serves the normal, donation and fraud-report pages (see the loop at the
    // end), with rlvNormal as its list.
    auto* page = new QWidget(Window.rpnNormal);
    page->setObjectName(QStringLiteral("rpnResultPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    top->addWidget(LegendButton(IMG_CHEAT_MORE, QStringLiteral("더치트 조회"), page));
    top->addWidget(LegendButton(IMG_LOGIN, QStringLiteral("로그인 필수"), page));
    top->addWidget(LegendButton(IMG_DONATION, QStringLiteral("기부 물품"), page));
    top->addWidget(LegendButton(IMG_BEST_MARKET, QStringLiteral("베스트 장터"), page));
    top->addStretch(1);
    rpnResearch = new QWidget(page);
    auto* research = new QHBoxLayout(rpnResearch);
    research->setContentsMargins(0, 0, 0, 0);
    research->setSpacing(2);
    retReSearch = new QLineEdit(rpnResearch);
    retReSearch->setObjectName(QStringLiteral("retReSearch"));
    retReSearch->setFixedSize(150, 18);
    retReSearch->setPlaceholderText(QStringLiteral("결과 내 재검색"));
    retReSearch->installEventFilter(this);
    rbbResearch = PlainButton(QStringLiteral("재검색"), rpnResearch, 56);
    research->addWidget(retReSearch);
    research->addWidget(rbbResearch);
    // The in-result search row and both fraud-service buttons start hidden.
    rpnResearch->hide();
    rbbCheat1 = PlainButton(QStringLiteral("피해사례 신고"), page);
    rbbCheat1->setToolTip(QStringLiteral("더치트에 피해사례 신고하기"));
    rbbCheat2 = PlainButton(QStringLiteral("정정요청"), page);
    rbbCheat2->setToolTip(QStringLiteral("더치트에 피해사례 정정요청하기"));
    rbbCheat1->hide();
    rbbCheat2->hide();
    top->addWidget(rpnResearch);
    top->addWidget(rbbCheat1);
    top->addWidget(rbbCheat2);
    column->addLayout(top);

    // The model's QObject parent is this part, not the list view.
    NormalRows = new TplResultListModel(this);
    rlvNormal = new TplResultList(NormalRows, page);
    rlvNormal->setObjectName(QStringLiteral("rlvNormal"));
    column->addWidget(rlvNormal, 1);
    // The list header is registered with the window under index 0.
    Window.RegisterListHeader(0, rlvNormal->header());

    // The menu is a child of rlvNormal, so Qt deletes it with the list.
    pumItem = new QMenu(rlvNormal);
    pumItem->setObjectName(QStringLiteral("pumItem"));
    mnuGoLink = pumItem->addAction(QStringLiteral("게시물 보기(&V)"));
    mnuCopyLink = pumItem->addAction(QStringLiteral("게시물 주소를 클립보드로 복사(&B)"));
    mnuCheatView = pumItem->addAction(QStringLiteral("더치트 조회결과 보기(&T)"));
    mnuPriceHistory = pumItem->addAction(QStringLiteral("가격 이력 보기(&H)..."));
    // Sections other parts fill (AddRowMenuItem); each ends with a separator.
    pumItem->addSeparator();
    for (QAction*& end : MenuSectionEnds)
        end = pumItem->addSeparator();
    mnuConfig = pumItem->addAction(QStringLiteral("환경설정(&C)"));

    // The same page is registered under all three search page ids.
    for (int p : {int(PageNormal), int(PageDonation), int(PageCheat)})
        Window.SetPageWidget(p, page);
}

void TplSearchPart::Connect() {
    connect(rbbSearch, &QAbstractButton::clicked, this, &TplSearchPart::rbbSearchClick);
    connect(rbbDetailSearch, &QAbstractButton::clicked, this, &TplSearchPart::rbbDetailSearchClick);
    connect(rbbDetailSearch1, &QAbstractButton::clicked, this,
            &TplSearchPart::rbbDetailSearch1Click);
    connect(rbbSearchClear, &QAbstractButton::clicked, this, &TplSearchPart::ClearSearchConditions);
    // activated fires only on user choice, so setting rcbC1 from code does not run rcbC1Change.
    connect(rcbC1, &QComboBox::activated, this, &TplSearchPart::rcbC1Change);
    for (std::size_t i = 0; i < DetailCombos.size(); ++i) {
        TplDetailCombo* combo = DetailCombos[i];
        // A combo asking for its list opens it only if rlbList wants the list on entry for that
        // combo, while a caption click below opens it unconditionally.
        connect(combo, &TplDetailCombo::listWanted, this, [this](TplDetailCombo* c) {
            if (rlbList->WantsListOnEntry(c))
                rlbList->ShowDetailList(c);
        });
        connect(DetailCaptions[i], &QToolButton::clicked, this,
                [this, combo] { rlbList->ShowDetailList(combo); });
    }

    // While TabUpdates is non-zero the tab change comes from the program, so rtcNormalChange is
    // skipped.
    connect(rtcNormal, &QTabBar::currentChanged, this, [this] {
        if (TabUpdates == 0)
            rtcNormalChange();
    });
    connect(rtcNormal, &QTabBar::tabBarDoubleClicked, this, &TplSearchPart::rtcNormalDblClick);
    connect(rtcNormal->rbbCloseTab, &QAbstractButton::clicked, this,
            &TplSearchPart::CloseCurrentTab);
    // The button asks before closing all tabs; SaveState closes them with ask false.
    connect(rbbCloseAllTab, &QAbstractButton::clicked, this, [this] { CloseAllTabs(true); });
    connect(rbtSearchInfo, &QToolButton::clicked, this, &TplSearchPart::rbtSearchInfoClick);
    connect(rbbResearch, &QAbstractButton::clicked, this, &TplSearchPart::rbbResearchClick);
    connect(rbbCheat1, &QAbstractButton::clicked, this, &TplSearchPart::rbbCheat1Click);
    connect(rbbCheat2, &QAbstractButton::clicked, this, &TplSearchPart::rbbCheat2Click);
    connect(Window.rbbCheat, &QAbstractButton::clicked, this, &TplSearchPart::rbbCheatClick);
    connect(Window.rbbDonationItem, &QAbstractButton::clicked, this,
            &TplSearchPart::rbbDonationItemClick);
    connect(&Window, &TplMainChrome::pageSwitched, this, &TplSearchPart::PageSwitched);

    SetPageList(PageNormal, rlvNormal);
    // The list's new sort is stored on the tab in front, so each tab keeps its own order.
    connect(rlvNormal, &TplResultList::sortChanged, this,
            [this] { rtcNormal->SetSort(rtcNormal->currentIndex(), rlvNormal->CurrentSort()); });
    // "View item" runs the same handler as a double-click on a row.
    connect(mnuGoLink, &QAction::triggered, this, &TplSearchPart::rlvNormalDblClick);
    connect(mnuCopyLink, &QAction::triggered, this, &TplSearchPart::mnuCopyLinkClick);
    connect(mnuCheatView, &QAction::triggered, this, &TplSearchPart::mnuCheatViewClick);
    connect(mnuPriceHistory, &QAction::triggered, this, &TplSearchPart::mnuPriceHistoryClick);
    connect(mnuConfig, &QAction::triggered, &Window, &TplMainChrome::rbbConfigClick);

    connect(tmrState, &QTimer::timeout, this, &TplSearchPart::tmrStateTimer);
    connect(tmrSearch, &QTimer::timeout, this, &TplSearchPart::tmrSearchTimer);
}

// Return or Enter in the keyword combo, its line edit or retReSearch starts the matching search.
// The mouse entering the panel, the top background or a caption hides a visible detail list.
bool TplSearchPart::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress &&
        (watched == rcbKeyword || watched == rcbKeyword->lineEdit() || watched == retReSearch)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // In the re-search box, Return acts like the re-search button; in the keyword box it
            // starts a search only while rbbSearch is enabled.
            if (watched == retReSearch)
                rbbResearchClick(); // retReSearchKeyPress
            else if (rbbSearch->isEnabled())
                rbbSearchClick();
            else
                ShowMessageBox(&Window, QStringLiteral("검색이 진행 중입니다."));
            // Returning true stops the watched widget from also handling this Return, including
            // the message-box case.
            return true; // consumed either way
        }
    }
    // Moving onto another caption closes the list that a caption click opened.
    if (type == QEvent::Enter && rlbList->isVisible() &&
        (watched == Window.rpnSearch || watched == Window.imgTopBackground ||
         std::find(DetailCaptions.begin(), DetailCaptions.end(), watched) != DetailCaptions.end()))
        rlbList->HideList();
    // All other events go on to their widget unchanged.
    return QObject::eventFilter(watched, event);
}

QString TplSearchPart::StateText() const {
    return Window.rfsState->text();
}

void TplSearchPart::SetStateText(const QString& text) {
    Window.rfsState->setText(text);
}

// The categories are reset before they are loaded.
void TplSearchPart::FirstTick(net::TplSocket& /*socket*/) {
    ResetCategories();
    LoadCategories();
}

void TplSearchPart::LoggedOut() {
    // Assigned markets are a member's; nobody is left to own them.
    SetAssignedMarketSearch(false);
}

bool TplSearchPart::AssignedMarketSearch() const {
    return rcbAssignedMarket->isChecked();
}

void TplSearchPart::SetAssignedMarketSearch(bool on) {
    rcbAssignedMarket->setChecked(on);
}

// Tabs are closed without a question before the keyword history is written.
void TplSearchPart::SaveState() {
    CloseAllTabs(false);
    SaveKeywordHistory();
}

void TplSearchPart::FocusKeyword() {
    rcbKeyword->setFocus();
}

std::shared_ptr<search::TplNormalSearch> TplSearchPart::CurrentJob() const {
    if (rtcNormal->FirstIsPlaceholder())
        return nullptr;
    // Only after the placeholder check is the tab index trusted to map to a real job.
    return rtcNormal->Job(rtcNormal->currentIndex());
}

} // namespace pelorin::ui
