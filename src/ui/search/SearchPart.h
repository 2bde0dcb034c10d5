#pragma once

#include "core/search/Categories.h"
#include "core/search/Keyword.h"
#include "core/search/ResultList.h"
#include "core/search/SearchConditions.h"
#include "core/search/TplNormalSearch.h"
#include "ui/shell/WindowParts.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;

namespace pelorin {
struct TplItemInfo;
}

namespace pelorin::ui {

class TplMainChrome;
class TplPictureButton;
class TplDetailCombo;
class TplDetailList;
class TplPriceEdit;
class TplResultList;
class TplResultListModel;
class TplResultTabBar;

// What the row menu (pumItem) looks at when it opens.
struct TplRowMenuContext {
    int Page = 0;                      // CurrentPage
    TplResultList* List = nullptr;     // the list in front on that page
    int Row = -1;                      // its selected row, -1 when none
    const TplItemInfo* Item = nullptr; // that row's record
    int SelectedCount = 0;
    int RowCount = 0;
};

// Sections of the row menu that other parts add items to, in menu order
// between the row items (view, copy, fraud report) and "환경설정(&C)".
enum class RowMenuSection { Keep, Markets, List };

// An added item's preparation when the menu opens: its visibility, and its
// caption where that depends on the row.
using RowMenuPrepare = std::function<void(QAction* item, const TplRowMenuContext& context)>;

// What another part adds to the start of a search.
class SearchStartSteps {
public:
    virtual ~SearchStartSteps() = default;
    // Once the keyword passed: false stops the search (an assigned-market
    // search while nobody is logged in).
    virtual bool BeforeSearch() { return true; }
    // After a normal goods search started (the market-watch tip).
    virtual void NormalSearchStarted() {}
};

// The search side of the main window: the search bar and the detail panel,
// the category combos, the result tabs with their jobs, the result list,
// the search-information panel, the state texts and the links to the
// fraud-report service.
class TplSearchPart : public QObject,
                      public search::SearchOwner,
                      public WindowPart,
                      public KeywordSearch {
    Q_OBJECT
public:
    explicit TplSearchPart(TplMainChrome& window);
    ~TplSearchPart() override;

    // The part installed in window, or null.
    static TplSearchPart* Of(const TplMainChrome& window);

    TplMainChrome& Window;

    // --- Search bar (rpnKeyword).
    QComboBox* rcbSearch;
    QComboBox* rcbKeyword;
    TplPictureButton* rbbSearch;
    QCheckBox* rcbAssignedMarket;
    TplPictureButton* rbbDetailSearch;
    TplPictureButton* rbbDetailSearch1;

    // --- Detail panel (rpnSearch).
    QComboBox* rcbC1;
    QComboBox* rcbC2;
    TplPriceEdit* rnePrice1;
    TplPriceEdit* rnePrice2;
    QCheckBox* rcbPrice;
    // rcbDK, rcbSK, rcbIK, rcbLG, rcbSD, rcbMR, rcbST, rcbCT in the order of
    // search::kDetailConditions, with their caption buttons.
    std::array<TplDetailCombo*, search::kDetailConditionCount> DetailCombos{};
    std::array<QToolButton*, search::kDetailConditionCount> DetailCaptions{};
    TplPictureButton* rbbSearchClear;
    TplDetailList* rlbList;

    // --- Search-information panel.
    QWidget* rpnSearchInfo;
    QLabel* rlbKD;
    QLabel* rlbSearchInfo;
    QLabel* rlbDetailSearch;
    QToolButton* rbtSearchInfo;

    // --- Tabs and the result page.
    TplResultTabBar* rtcNormal;
    TplPictureButton* rbbCloseAllTab;
    TplResultListModel* NormalRows;
    TplResultList* rlvNormal;
    QWidget* rpnResearch;
    QLineEdit* retReSearch;
    TplPictureButton* rbbResearch;
    TplPictureButton* rbbCheat1;
    TplPictureButton* rbbCheat2;
    QMenu* pumItem;
    QAction* mnuGoLink;
    QAction* mnuCopyLink;
    QAction* mnuCheatView;
    QAction* mnuPriceHistory; // the item's prices, for a row with a listing id
    QAction* mnuConfig;

    QTimer* tmrState;
    QTimer* tmrSearch;

    // Steps of other parts run at the start of a search, in order.
    void AddStartSteps(SearchStartSteps* steps) { StartSteps.push_back(steps); }

    // --- Steps of the window: the categories at the first tick, the
    // assigned-market box at logout, tabs closed and keywords kept at the end.
    void FirstTick(net::TplSocket& socket) override;
    void LoggedOut() override;
    void SaveState() override;

    // --- What other parts ask of the search side.
    void FocusKeyword() override;
    // The job of the tab in front; null for the placeholder tab.
    std::shared_ptr<search::TplNormalSearch> CurrentJob() const;
    // The assigned-market box of the search bar.
    bool AssignedMarketSearch() const;
    void SetAssignedMarketSearch(bool on);

    // --- Search conditions.
    void rbbSearchClick();
    // A goods search for keyword on the result page, as if typed and the
    // search button pressed.
    void SearchKeyword(const QString& keyword) override;
    search::SearchControls ReadControls() const;
    TplSearchInfo CollectSearchInfo(int searchKind);
    // Puts a record back into the controls and the panel; returns the
    // two-line summary (empty when the record could not be shown).
    QString ShowSearchConditions(const TplSearchInfo& info);
    // The clear button: the conditions back to their defaults and the
    // keyword history emptied, in the file too.
    void ClearSearchConditions();
    // The conditions back to their defaults, the keyword history kept (a
    // watch group or the whole watch list chosen).
    void ResetSearchConditions();
    int FindTabByKeyword(const TplSearchInfo& info) const;
    void rbbDetailSearchClick();
    void rbbDetailSearch1Click();
    bool DetailPanelShown() const;
    // A search page (normal, donation, fraud report) is in front.
    bool SearchPageShown() const;
    // The result tab step places after the one in front, round the bar.
    void StepResultTab(int step);
    void LoadDetailConditions();

    // --- Categories.
    bool LoadCategories();
    void ResetCategories(); // the session start asks for the tree again
    void rcbC1Change();
    const search::CategoryModel& Categories() const { return CategoryState; }

    // --- Keyword history (Keyword.lst in the program folder).
    QString KeywordFilePath() const;
    void LoadKeywordHistory();
    void SaveKeywordHistory() const;
    const search::KeywordHistory& History() const { return KeywordList; }

    // --- Search jobs and tabs.
    void StartNormalSearch(const TplSearchInfo& info,
                           std::shared_ptr<search::TplNormalSearch> job = nullptr);
    void WMSearchProgress(int jobId, int progress) override;
    void rtcNormalChange();
    void rtcNormalDblClick();
    void CloseCurrentTab();
    void CloseAllTabs(bool ask = true);
    void UpdateResearchPanel();
    void rbbResearchClick();
    void tmrStateTimer();
    void tmrSearchTimer();
    void rbtSearchInfoClick();
    void PageSwitched(int page);
    void rbbCheatClick();
    void rbbDonationItemClick();

    // --- The lists of the pages and the row menu.
    // The list in front on a page that is not a search page (1 rlvAlarm,
    // 2 rlvInterest): it opens the row menu, and opening or copying a row
    // acts on it while its page is shown.
    void SetPageList(int page, TplResultList* list);
    TplResultList* CurrentList() const; // rlvNormal on the search pages
    TplRowMenuContext RowMenuContext() const;
    // Adds an item at the end of a section of pumItem; prepare runs each
    // time the menu opens (before it is shown), onClick when it is chosen.
    QAction* AddRowMenuItem(RowMenuSection section, const QString& caption, RowMenuPrepare prepare,
                            std::function<void()> onClick);

    // --- Rows and links.
    void rlvNormalDblClick();
    void mnuCopyLinkClick();
    void mnuCheatViewClick();
    void mnuPriceHistoryClick();
    void pumItemPopup();
    void OpenCheatLookup(const QString& text);
    void rbbCheat1Click();
    void rbbCheat2Click();

    // The state text (rfsState).
    // The state text of a tab's job: running, or the end its run came to.
    void ShowJobState(const search::TplNormalSearch& job);
    QString StateText() const;
    void SetStateText(const QString& text);

    QString SelectedCheatNumber;

signals:
    // The user clicked the assigned-market box.
    void assignedMarketClicked(bool checked);

private:
    void BuildSearchBar();
    void BuildDetailPanel();
    void BuildSearchInfoPanel();
    void BuildTabBar();
    void BuildResultPage();
    void Connect();
    void BuildKeys();
    void SwapDetailButtons(TplPictureButton* shown, TplPictureButton* hidden);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void ShowCategoryLists();
    void FitSearchInfoPanel();
    void ResetToPlaceholder();
    void RefreshTab(int index, const TplSearchInfo& info);
    void FillResultList(search::FillMode mode);
    // Asks, in the background, for the item clusters of a finished search's
    // rows; the list shows them when they come.
    void FetchClusters(const search::TplNormalSearch& job);
    void OpenShellPage(TplPictureButton* button, const QString& url);

    struct AddedMenuItem {
        QAction* Item;
        RowMenuPrepare Prepare;
    };
    std::vector<AddedMenuItem> AddedMenuItems;
    std::vector<SearchStartSteps*> StartSteps;
    std::array<QAction*, 3> MenuSectionEnds{}; // the separator after each section
    std::array<TplResultList*, 5> PageLists{};

    search::CategoryTable CategoryRows;
    search::CategoryModel CategoryState;
    search::KeywordHistory KeywordList;
    int LastJobID = 0; // NextJobID
    bool ClosingTabs = false;
    int TabUpdates = 0; // tab changes made by the program, not the user
    OwnerThread Thread; // last: detaches the workers first
};

} // namespace pelorin::ui
