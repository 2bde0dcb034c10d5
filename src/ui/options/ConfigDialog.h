#pragma once

#include "ui/shell/DialogChrome.h"

#include <QWidget>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace pelorin::ui {

// What other parts of the program give the options dialog (set once, while
// the window parts are installed). Each may stay empty.
struct TplConfigSeams {
    // The uninstall; true when it went ahead (the program is ending).
    // Empty: the button says uninstall is not available.
    std::function<bool(QWidget* owner)> Uninstall;
    // The assigned- and excluded-market list pages, created on the first
    // visit of their page. Empty: a page saying the list appears after login.
    std::function<QWidget*(QWidget* parent)> AssignedMarketPage;
    std::function<QWidget*(QWidget* parent)> ExceptMarketPage;
};
TplConfigSeams& ConfigSeams();

// "환경설정": seven pages of preferences chosen from a tree. Reads the
// settings when it opens and writes them only on OK.
class TfrmConfig : public TplDialog {
    Q_OBJECT
public:
    explicit TfrmConfig(QWidget* owner);

    enum PageIndex {
        PageProgram,
        PageAlarm,
        PageBrowser,
        PageAssignedMarket,
        PageExceptMarket,
        PageSmartUpdate,
        PageUninstall,
        kPageCount
    };

    QTreeWidget* rtvConfig;
    QLabel* rpnTitle;
    QGroupBox* rgbProgram;
    QGroupBox* rgbAlarm;
    QGroupBox* rgbBrowser;
    QGroupBox* rgbAssignedMarket;
    QGroupBox* rgbExceptMarket;
    QGroupBox* rgbSmartUpdate;
    QGroupBox* rgbUninstall;
    QCheckBox* rcbAutoRun;
    QCheckBox* rcbStartTray;
    QCheckBox* rcbAutoLogin;
    QCheckBox* rcbExitTray;
    QCheckBox* rcbAutoStart;
    QLabel* rlbPopupTime;
    QSpinBox* rsePopupTime;
    QCheckBox* rcbAlarmSound;
    QCheckBox* rcbAlarmTip;
    QButtonGroup* rrgIE;
    QPushButton* rbtMakeIcon;
    QPushButton* rbtSmartUpdate;
    QPushButton* rbtUninstall;

    // The group box of each page, in the tree's order.
    std::array<QGroupBox*, kPageCount> Pages{};
    int CurrentPageIndex() const { return ShownPage; }
    void SelectPage(int index);

    void rtvConfigChange(QTreeWidgetItem* node);
    void rbbOkClick();
    void rbtMakeIconClick();
    void rbtSmartUpdateClick();
    void rbtUninstallClick();

    // Set when a smart update handed over to the new program: the program
    // should end once the dialog has closed.
    bool EndProgramRequested = false;

    static constexpr QSize kSize{440, 360};
    static constexpr QRect kPageRect{181, 22, 253, 280};

private:
    void LoadOptions();
    QGroupBox* NewPage();
    void FillMarketPage(QGroupBox* page, const std::function<QWidget*(QWidget*)>& factory);
    int ShownPage = -1;
    // What the popup-time field showed on opening: a stored time outside
    // its range (0 included, which the popup takes) is written back only
    // when the user changed the field.
    int ShownPopupDelay = 0;
    std::array<bool, kPageCount> MarketPageFilled{};
};

} // namespace pelorin::ui
