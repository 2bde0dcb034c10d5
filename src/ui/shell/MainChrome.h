#pragma once

#include "ui/shell/WindowLayout.h"
#include "ui/shell/WindowParts.h"

#include <QWidget>
#include <array>
#include <mutex>
#include <string>

class QHeaderView;
class QLabel;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::ui {

class TplPictureButton;
class TplWindowMover;

// The pages of the main window (CurrentPage).
enum Page { PageNormal = 0, PageAlarm = 1, PageInterest = 2, PageDonation = 3, PageCheat = 4 };
inline constexpr int kPageCount = 5;

// The main window's own frame and regions: a borderless, rounded window with
// its top bar (logo, page buttons, member and window buttons, the keyword
// row), the search panel, the web strip, the tab bar, the body (watch tree on
// the left, the page area) and the status bar. It moves, resizes from its
// edges, maximises to the work area or only to its full height, and keeps
// its layout in the settings.
class TplMainChrome : public QWidget {
    Q_OBJECT
public:
    explicit TplMainChrome(QWidget* parent = nullptr);
    ~TplMainChrome() override;

    // --- Top bar.
    QWidget* imgTopBackground;
    QLabel* imgLogo;
    TplPictureButton* rbbNormal;
    TplPictureButton* rbbAlarm;
    TplPictureButton* rbbInterest;
    TplPictureButton* rbbCheat;
    TplPictureButton* rbbDonationItem;
    TplPictureButton* rbbGirmsin;
    QLabel* rlbEmail;
    TplPictureButton* rbbLogin;
    TplPictureButton* rbbJoin;
    TplPictureButton* rbbLogout;
    TplPictureButton* rbbEdit;
    TplPictureButton* rbbConfig;
    TplPictureButton* rbbHelp;
    TplPictureButton* rbbMinimize;
    TplPictureButton* rbbMaximize0;
    TplPictureButton* rbbMaximize1;
    TplPictureButton* rbbMaximize2;
    TplPictureButton* rbbClose;
    QWidget* rpnKeyword; // the keyword row; the search bar fills it

    // --- Regions below the top bar, top to bottom.
    QWidget* rpnSearch;        // detail conditions, hidden until shown
    QWidget* rpnBanner;        // recent keywords and banner
    QWidget* rpnSearchTab;     // result tabs
    QWidget* rpnAlarmTree;     // holds the watch tree; 160 wide on the watch page only
    QStackedWidget* rpnNormal; // the page area

    // --- Status bar.
    QWidget* rpnState;
    QLabel* rfsState;
    QLabel* rfsNotice;
    QToolButton* rmbAlarmState;
    QLabel* rfsAlarmCount;

    // --- Pages. A widget may serve several pages (the result list serves
    // pages 0, 3 and 4); SwitchPage brings it to the front.
    void SetPageWidget(int page, QWidget* widget);
    QWidget* PageWidget(int page) const;
    void SwitchPage(int page);
    int CurrentPage() const { return CurrentPageIndex; }
    TplPictureButton* PageButton(int page) const;

    // --- Layout persistence.
    void LoadWindowLayout();
    void SaveWindowLayout();
    void PrepareMainWindow();
    // The header of result list 0..2 (normal, watch, interest): its stored
    // columns follow the settings.
    void RegisterListHeader(int list, QHeaderView* header);
    const ListColumnWidths& ColumnWidths() const { return Widths; }

    bool IsMaximised() const; // to the work area
    bool IsVerticallyMaximised() const;

    // --- Window buttons and other handlers of the frame.
    void rbbMinimizeClick();
    void rbbMaximize0Click();
    void rbbMaximize1Click();
    void rbbMaximize2Click();
    virtual void rbbCloseClick();
    void rbbNormalClick();
    void rbbConfigClick();

    // The login button's handler (TfrmplPelorin runs the account dialog in
    // the mode of rbbLogin's Tag and, after OK, the member session). A
    // member-only action while nobody is logged in sets the Tag to 0, calls
    // it, and looks at Session().LoggedIn afterwards.
    virtual void rbbLoginClick() {}

    // --- Session reports.
    // The report of a failed request made from the user interface: the
    // message for the code, and a logout for connection failures.
    void WMServerError(int errorCode);
    // Back to the anonymous state.
    void Logout();
    // Member buttons for a logged-in member or for nobody.
    void ShowMemberButtons(bool member);

    // The parts the window was built with (see WindowParts.h).
    TplWindowParts Parts;
    // The window's own server connection (owned by the main window).
    net::TplSocket* Socket = nullptr;
    // Held while a result list is filled.
    std::recursive_mutex ListFillLock;

    int VerticalRestoreTop = 0;
    int VerticalRestoreHeight = 0;

signals:
    void pageSwitched(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTopBar();
    void BuildBody();
    void BuildStatusBar();
    void ApplyColumnWidths();
    void FormDblClick();
    bool HandleEdgeMouse(QWidget* widget, QEvent* event);

    int CurrentPageIndex = PageNormal;
    std::array<QWidget*, kPageCount> Pages{};
    std::array<QHeaderView*, kListCount> ListHeaders{};
    ListColumnWidths Widths{};
    QHBoxLayout* BodyLayout = nullptr;
    TplWindowMover* Mover = nullptr;
    bool EdgeCursor = false;
    HitZone Resizing = HitZone::Client;
    QRect ResizeStartGeometry;
    QPoint ResizeStartPoint;
};

} // namespace pelorin::ui
