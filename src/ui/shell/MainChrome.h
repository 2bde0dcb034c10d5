#pragma once

#include "ui/shell/WindowLayout.h"

#include <QWidget>
#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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

// Steps of the session that belong to other parts of the program. Each is
// empty until the part that owns it installs itself (see WindowParts.h);
// an empty step is skipped.
struct TplWindowHooks {
    std::function<void(net::TplSocket&)> LoadCategories; // first tick, after the address
    std::function<void(net::TplSocket&)> AutoLogin;      // first tick, when AutoLogin is 1
    std::function<void()> StartNoticeTicker;             // end of the first tick
    std::function<bool(int mode)> ShowAccountDialog;     // 0 login, 1 join, 2 edit
    std::function<void()> StartMemberSession;            // after a login or join
    // What StartMemberSession runs, owned by the parts that keep member data:
    // ClearWatchList empties the market-watch list before loading;
    // LoadMemberData runs in order on the session's one connection (watch
    // groups and entries first, then the interest items), each step returning
    // false when its exchange failed (the socket then holds the error);
    // AfterMemberSession follows once the connection is done without error
    // (market watch switched on, or one scan, by AutoStart).
    // The steps run on the window thread, each running its own exchange off
    // it (RunWithBusyCursor). StartMemberSession runs every step and CL06
    // even after one failed, and reports the first failure's error once. Order: the parts install
    // in folder order (watch before member: the member part joins last, see
    // src/ui/member/CMakeLists.txt); each appends its step, so the watch
    // loads (FF00, FL00) run before the interest items (IL00).
    std::function<void()> ClearWatchList;
    std::vector<std::function<bool(net::TplSocket&)>> LoadMemberData;
    std::function<void()> AfterMemberSession;
    // The market-watch page's side of the member commands (set by the watch
    // part): the caption of the tree node selected (false when none is),
    // which an interest item added from rlvAlarm is kept under; and deleting
    // the selected collected results (the delete command on page 1).
    std::function<bool(std::string& caption)> SelectedWatchCaption;
    std::function<void()> DeleteWatchResults;
    // The shared delete command (mnuDeleteClick / rbbDeleteClick, set by the
    // member part): asks for a login first, then deletes on page 1 or 2.
    std::function<void()> DeleteSelectedRows;
    std::function<void()> ShowOptionsDialog;      // rbbConfig
    std::vector<std::function<void()>> OnLogout;  // member data to drop
    std::vector<std::function<void()>> OnDestroy; // saving at exit (not when uninstalling)

    // The web panels' engine, started after StartNoticeTicker.
    std::function<void()> StartWebPanels;
    // A goods search for the keyword, as if typed and the search button
    // pressed (the recent-keyword bar's links).
    std::function<void(const QString& keyword)> StartKeywordSearch;
};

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

    TplWindowHooks Hooks;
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
