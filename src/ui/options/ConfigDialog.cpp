/*
 * Builds the options dialog: a tree of page names on the left picks which of seven group-box pages
 * shows on the right, with a bold title label above them. The constructor lays out every page,
 * loads the stored settings into the widgets through LoadOptions and then selects the first page,
 * so the tree's change handler has run once before the dialog opens. The two market-list pages are
 * filled from factories in the shared ConfigSeams on their first visit only. OK writes the
 * settings back and updates the autorun entry, while the update and uninstall buttons may set
 * EndProgramRequested and close the dialog with Cancel.
 */
#include "ui/options/ConfigDialog.h"

#include "core/common/SettingsTable.h"
#include "platform/Autostart.h"
#include "platform/FileVersion.h"
#include "platform/Shell.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/Chrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"
#include "ui/update/SmartUpdate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pelorin::ui {

namespace st = pelorin::settings;

namespace {

const QString kCaption = QStringLiteral("환경설정");
const QString kPageNames[] = {
    QStringLiteral("프로그램 기본 설정"), QStringLiteral("장터감시 설정"),
    QStringLiteral("브라우저 열기 설정"), QStringLiteral("지정검색 장터 설정"),
    QStringLiteral("검색제외 장터 설정"), QStringLiteral("펠로리 스마트업데이트"),
    QStringLiteral("펠로리 삭제하기"),
};
// Indexed by the radio button ids 0 to 2 of rrgIE, which are the values WBType stores.
const QString kBrowserItems[] = {
    QStringLiteral("같은 창으로 보기"),
    QStringLiteral("새 탭으로 보기(only 탭브라우저)"),
    QStringLiteral("새 창으로 보기"),
};
constexpr int kTreeWidth = 180;
// Bounds of the popup-time spin box; QSpinBox clamps a loaded value outside them.
constexpr int kPopupTimeMin = 3;
constexpr int kPopupTimeMax = 10;

// Settings hold booleans as 1 or 0, and LoadOptions treats only 1 as checked.
int Flag(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

// Doubles every ampersand, e.g. "A&B" becomes "A&&B".
QString DoubledAmpersands(QString text) {
    return text.replace(u'&', QStringLiteral("&&"));
}

// Adds a slash to a non-empty folder that lacks one; an empty folder stays empty, so the shortcut
// target is then the bare file name.
QString WithTrailingSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

// A function-local static, created on first use and shared by every caller.
TplConfigSeams& ConfigSeams() {
    static TplConfigSeams seams;
    return seams;
}

TfrmConfig::TfrmConfig(QWidget* owner) : TplDialog(owner) {
    SetTitle(kCaption);
    resize(kSize);

    auto* background = new QWidget(rpnBody);
    background->setObjectName(QStringLiteral("rpnConfig"));
    // The body background leaves out the title and bottom bar heights.
    background->setGeometry(0, 0, kSize.width(), kSize.height() - kTitleHeight - kBottomHeight);
    background->setAutoFillBackground(true);

    // OK and Cancel at the right end of the bottom bar.
    rbbOk->move(kSize.width() - 2 * kButtonSize.width() - 14, 4);
    rbbCancel->move(kSize.width() - kButtonSize.width() - 8, 4);

    rtvConfig = new QTreeWidget(background);
    rtvConfig->setGeometry(0, 0, kTreeWidth, background->height());
    rtvConfig->setHeaderHidden(true);
    rtvConfig->setRootIsDecorated(false);
    rtvConfig->setIndentation(8);
    rtvConfig->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rtvConfig->setStyleSheet(QStringLiteral("QTreeWidget::item { padding: 4px 2px; }"));
    // Tree rows follow kPageNames, whose order must match PageIndex, because rtvConfigChange maps
    // a row's index straight to a page.
    for (const QString& name : kPageNames)
        new QTreeWidgetItem(rtvConfig, QStringList{name});

    rpnTitle = new QLabel(background);
    rpnTitle->setObjectName(QStringLiteral("rpnTitle"));
    // The title strip runs from y 0 down to the top of kPageRect (22).
    rpnTitle->setGeometry(kPageRect.left(), 0, kPageRect.width(), kPageRect.top());
    rpnTitle->setIndent(8);
    rpnTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));

    // Each page is created without a parent and then moved onto the background; all share
    // kPageRect, and only one is visible at a time.
    for (int i = 0; i < kPageCount; ++i) {
        Pages[static_cast<std::size_t>(i)] = NewPage();
        Pages[static_cast<std::size_t>(i)]->setParent(background);
        Pages[static_cast<std::size_t>(i)]->setGeometry(kPageRect);
    }
    rgbProgram = Pages[PageProgram];
    rgbAlarm = Pages[PageAlarm];
    rgbBrowser = Pages[PageBrowser];
    rgbAssignedMarket = Pages[PageAssignedMarket];
    rgbExceptMarket = Pages[PageExceptMarket];
    rgbSmartUpdate = Pages[PageSmartUpdate];
    rgbUninstall = Pages[PageUninstall];

    // NewPage gives every page a QVBoxLayout, which is why each page's layout is cast to that
    // type.
    auto* program = static_cast<QVBoxLayout*>(rgbProgram->layout());
    rcbAutoRun = new QCheckBox(QStringLiteral("윈도우 실행시 자동실행"), rgbProgram);
    rcbStartTray = new QCheckBox(QStringLiteral("프로그램 실행시 트레이로 이동"), rgbProgram);
    rcbAutoLogin = new QCheckBox(QStringLiteral("프로그램 실행시 자동 로그인"), rgbProgram);
    rcbExitTray = new QCheckBox(QStringLiteral("프로그램 종료시 트레이로 이동"), rgbProgram);
    rbtMakeIcon = new QPushButton(QStringLiteral("펠로리 아이콘을 만듭니다."), rgbProgram);
    for (QWidget* w : {static_cast<QWidget*>(rcbAutoRun), static_cast<QWidget*>(rcbStartTray),
                       static_cast<QWidget*>(rcbAutoLogin), static_cast<QWidget*>(rcbExitTray)})
        program->addWidget(w);
    program->addSpacing(12);
    program->addWidget(rbtMakeIcon);
    program->addStretch(1);

    auto* alarm = static_cast<QVBoxLayout*>(rgbAlarm->layout());
    rcbAutoStart = new QCheckBox(QStringLiteral("아이디 로그인시 자동 시작"), rgbAlarm);
    alarm->addWidget(rcbAutoStart);
    auto* popupRow = new QHBoxLayout;
    rlbPopupTime = new QLabel(QStringLiteral("알람 팝업 유지 시간"), rgbAlarm);
    rsePopupTime = new QSpinBox(rgbAlarm);
    rsePopupTime->setRange(kPopupTimeMin, kPopupTimeMax);
    popupRow->addWidget(rlbPopupTime);
    popupRow->addWidget(rsePopupTime);
    popupRow->addWidget(new QLabel(QStringLiteral("초"), rgbAlarm));
    popupRow->addStretch(1);
    alarm->addLayout(popupRow);
    rcbAlarmSound = new QCheckBox(QStringLiteral("알람 팝업시 소리 사용"), rgbAlarm);
    rcbAlarmTip = new QCheckBox(QStringLiteral("장터검색시 장터감시 TIP 보여주기"), rgbAlarm);
    alarm->addWidget(rcbAlarmSound);
    alarm->addWidget(rcbAlarmTip);
    alarm->addStretch(1);

    auto* browser = static_cast<QVBoxLayout*>(rgbBrowser->layout());
    rrgIE = new QButtonGroup(rgbBrowser);
    // Button ids 0 to 2 follow kBrowserItems, so checkedId is the stored browser mode.
    for (int i = 0; i < 3; ++i) {
        auto* item = new QRadioButton(kBrowserItems[i], rgbBrowser);
        rrgIE->addButton(item, i);
        browser->addWidget(item);
    }
    browser->addStretch(1);

    auto* smart = static_cast<QVBoxLayout*>(rgbSmartUpdate->layout());
    rbtSmartUpdate =
        new QPushButton(QStringLiteral("스마트업데이트를 시작합니다."), rgbSmartUpdate);
    smart->addWidget(rbtSmartUpdate);
    // Which version the check compares with.
    auto* version = new QLabel(
        QStringLiteral("현재 버전: ") +
            QString::fromStdString(platform::GetFileVersionString(platform::RunningProgramPath())),
        rgbSmartUpdate);
    version->setAlignment(Qt::AlignRight);
    smart->addWidget(version);
    smart->addStretch(1);

    auto* removal = static_cast<QVBoxLayout*>(rgbUninstall->layout());
    rbtUninstall = new QPushButton(QStringLiteral("프로그램을 삭제합니다."), rgbUninstall);
    removal->addWidget(rbtUninstall);
    removal->addStretch(1);

    connect(rtvConfig, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { rtvConfigChange(node); });
    // Removes every connection from OK to this dialog, so a click runs rbbOkClick alone, which
    // saves before calling done.
    disconnect(rbbOk, nullptr, this, nullptr);
    connect(rbbOk, &QAbstractButton::clicked, this, &TfrmConfig::rbbOkClick);
    connect(rbtMakeIcon, &QPushButton::clicked, this, &TfrmConfig::rbtMakeIconClick);
    connect(rbtSmartUpdate, &QPushButton::clicked, this, &TfrmConfig::rbtSmartUpdateClick);
    connect(rbtUninstall, &QPushButton::clicked, this, &TfrmConfig::rbtUninstallClick);

    // Loading first means the widgets already hold stored values when SelectPage fires
    // currentItemChanged and rtvConfigChange shows the first page.
    LoadOptions();
    SelectPage(PageProgram);
}

// Pages come back without a parent, with margins 12 and 10 and spacing 8; the constructor gives
// them their parent and geometry.
QGroupBox* TfrmConfig::NewPage() {
    auto* page = new QGroupBox;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    return page;
}

void TfrmConfig::LoadOptions() {
    rcbAutoRun->setChecked(st::AutoRun.Read() == 1);
    rcbStartTray->setChecked(st::StartTray.Read() == 1);
    rcbAutoLogin->setChecked(st::AutoLogin.Read() == 1);
    rcbExitTray->setChecked(st::ExitTray.Read() == 1);
    rcbAutoStart->setChecked(st::AutoStart.Read() == 1);
    rsePopupTime->setValue(st::PopupDelay.Read());
    // Read after the spin box has clamped the stored value, e.g. a stored 0 shows as 3 and
    // ShownPopupDelay becomes 3, so OK leaves the stored 0 untouched unless the user changes the
    // field.
    ShownPopupDelay = rsePopupTime->value();
    rcbAlarmSound->setChecked(st::UseAlarmSound.Read() == 1);
    rcbAlarmTip->setChecked(st::AlarmTip.Read() == 1);
    // The default given to Read depends on whether the system is Vista or later; an id with no
    // button leaves every radio button unchecked.
    const int browser = st::WBType.Read(st::WBTypeOptionsDefault(Startup().IsVistaOrLater));
    if (QAbstractButton* item = rrgIE->button(browser))
        item->setChecked(true);
}

void TfrmConfig::SelectPage(int index) {
    rtvConfig->setCurrentItem(rtvConfig->topLevelItem(index));
}

void TfrmConfig::rtvConfigChange(QTreeWidgetItem* node) {
    // A null node means no current item; nothing changes then.
    if (node == nullptr)
        return;
    const int index = rtvConfig->indexOfTopLevelItem(node);
    rpnTitle->setText(DoubledAmpersands(node->text(0)));
    // The market pages are filled before they are shown, and FillMarketPage does it only on the
    // first visit.
    if (index == PageAssignedMarket)
        FillMarketPage(rgbAssignedMarket, ConfigSeams().AssignedMarketPage);
    else if (index == PageExceptMarket)
        FillMarketPage(rgbExceptMarket, ConfigSeams().ExceptMarketPage);
    for (int i = 0; i < kPageCount; ++i)
        Pages[static_cast<std::size_t>(i)]->setVisible(i == index);
    // raise puts the shown page above its siblings, which all cover kPageRect.
    Pages[static_cast<std::size_t>(index)]->raise();
    ShownPage = index;
}

void TfrmConfig::FillMarketPage(QGroupBox* page, const std::function<QWidget*(QWidget*)>& factory) {
    // Any page other than the assigned one is counted as the excluded page here.
    const auto index =
        static_cast<std::size_t>(page == rgbAssignedMarket ? PageAssignedMarket : PageExceptMarket);
    if (MarketPageFilled[index])
        return;
    // Marked before the factory runs, so a page is filled once even when the factory returns null
    // and the login note takes its place.
    MarketPageFilled[index] = true;
    // An empty factory or a null result both lead to the login note.
    QWidget* content = factory ? factory(page) : nullptr;
    if (content == nullptr) {
        auto* note = new QLabel(QStringLiteral("로그인하시면 장터 목록이 나타납니다."), page);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        content = note;
    }
    page->layout()->addWidget(content);
}

// Every checkbox is written on OK, while the popup time is written only when it changed.
void TfrmConfig::rbbOkClick() {
    st::AutoRun.Write(Flag(rcbAutoRun));
    // The autorun entry gets the program path with /autorun followed by the web host arguments;
    // unchecking removes the entry.
    if (rcbAutoRun->isChecked())
        platform::WriteRunEntry(platform::RunningProgramPath(),
                                platform::JoinCommandArguments(
                                    QStringList{QStringLiteral("/autorun")} + WebHostArguments()));
    else
        platform::DeleteRunEntry();
    st::StartTray.Write(Flag(rcbStartTray));
    st::AutoLogin.Write(Flag(rcbAutoLogin));
    // Turning auto login off deletes the stored password.
    if (!rcbAutoLogin->isChecked())
        st::LoginPassword.Delete();
    st::ExitTray.Write(Flag(rcbExitTray));
    st::AutoStart.Write(Flag(rcbAutoStart));
    if (rsePopupTime->value() != ShownPopupDelay)
        st::PopupDelay.Write(rsePopupTime->value());
    st::UseAlarmSound.Write(Flag(rcbAlarmSound));
    st::AlarmTip.Write(Flag(rcbAlarmTip));
    // With no radio button checked, checkedId is -1 and 0 is stored.
    st::WBType.Write(rrgIE->checkedId() < 0 ? 0 : rrgIE->checkedId());
    done(ResultOk);
}

void TfrmConfig::rbtMakeIconClick() {
    if (ShowMessageBox(this,
                       QStringLiteral("바탕화면과 시작메뉴에 펠로리 아이콘을 만드시겠습니까?"), {},
                       true) != 1)
        return;
    // The folder comes from the ProgramPath setting, held in CP949 with the running program's
    // folder as default, then turned back into QString with a trailing slash.
    const QString folder = WithTrailingSlash(
        FromCp949(st::ProgramPath.Read(ToCp949(platform::RunningProgramFolder()))));
    const QString target = folder + QString::fromLatin1(platform::kProgramFileName);
    const QString words = platform::JoinCommandArguments(WebHostArguments());
    // The same shortcut, with the same target, arguments and working folder, is made in the start
    // menu and on the desktop.
    for (const QString& location : {QStringLiteral("StartMenu"), QStringLiteral("Desktop")})
        platform::CreateShortcut(location, platform::kShortcutName, target, words, folder);
}

void TfrmConfig::rbtSmartUpdateClick() {
    std::string actionList;
    bool checked = false;
    // false means the version check itself failed; an empty actionList after a good check means
    // the program is current.
    RunWithBusyCursor([&] { checked = CheckForUpdates(actionList); });
    if (!checked) {
        ShowMessageBox(this, VersionCheckFailedText());
        return;
    }
    if (actionList.empty()) {
        ShowMessageBox(this, QStringLiteral("최신버전입니다."));
        return;
    }
    // The update window reads the list from the shared PendingUpdateList.
    PendingUpdateList() = actionList;
    // When the update window returns true the dialog closes with Cancel, so no settings are saved,
    // and the caller can end the program.
    if (ShowSmartUpdateWindow(this)) {
        EndProgramRequested = true;
        done(ResultCancel);
    }
}

void TfrmConfig::rbtUninstallClick() {
    // An empty Uninstall seam turns the button into a message only.
    if (!ConfigSeams().Uninstall) {
        ShowMessageBox(this, QStringLiteral("이 설치에서는 프로그램 삭제를 사용할 수 없습니다."));
        return;
    }
    if (ConfigSeams().Uninstall(this)) {
        EndProgramRequested = true;
        done(ResultCancel);
    }
}

} // namespace pelorin::ui
