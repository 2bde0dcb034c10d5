#pragma once

#include "core/search/Categories.h"
#include "core/search/Keyword.h"
#include "core/search/ResultList.h"
#include "core/search/SearchConditions.h"
#include "core/search/TplNormalSearch.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;

namespace pelorin::ui {

class TplMainChrome;
class TplPictureButton;
class TplDetailCombo;
class TplDetailList;
class TplPriceEdit;
class TplResultList;
class TplResultListModel;
class TplResultTabBar;

// The search side of the main window: the search bar and the detail panel,
// the category combos, the result tabs with their jobs, the result list,
// the search-information panel, the state texts and the links to the
// fraud-report service. Installed into the window by InstallSearchPart.
class TplSearchPart : public QObject, public search::SearchOwner {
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
    QAction* mnuConfig;

    QTimer* tmrState;
    QTimer* tmrSearch;

    // Steps owned by other parts; empty ones are skipped.
    std::function<void()> ShowWatchTip; // after a normal search starts

    // --- Search conditions.
    void rbbSearchClick();
    // A goods search for keyword on the result page, as if typed and the
    // search button pressed.
    void SearchKeyword(const QString& keyword);
    search::SearchControls ReadControls() const;
    TplSearchInfo CollectSearchInfo(int searchKind);
    // Puts a record back into the controls and the panel; returns the
    // two-line summary (empty when the record could not be shown).
    QString ShowSearchConditions(const TplSearchInfo& info);
    void ClearSearchConditions();
    int FindTabByKeyword(const TplSearchInfo& info) const;
    void rbbDetailSearchClick();
    void rbbDetailSearch1Click();
    bool DetailPanelShown() const;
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

    // --- Rows and links.
    void rlvNormalDblClick();
    void mnuCopyLinkClick();
    void mnuCheatViewClick();
    void pumItemPopup();
    void OpenCheatLookup(const QString& text);
    void rbbCheat1Click();
    void rbbCheat2Click();

    // The state text (rfsState).
    QString StateText() const;
    void SetStateText(const QString& text);

    QString SelectedCheatNumber;

private:
    void BuildSearchBar();
    void BuildDetailPanel();
    void BuildSearchInfoPanel();
    void BuildTabBar();
    void BuildResultPage();
    void Connect();
    bool eventFilter(QObject* watched, QEvent* event) override;

    void ShowCategoryLists();
    void ResetToPlaceholder();
    void RefreshTab(int index, const TplSearchInfo& info);
    void FillResultList(search::FillMode mode);
    void OpenShellPage(TplPictureButton* button, const QString& url);

    search::CategoryTable CategoryRows;
    search::CategoryModel CategoryState;
    search::KeywordHistory KeywordList;
    int LastJobID = 0; // NextJobID
    bool ClosingTabs = false;
    int TabUpdates = 0;         // tab changes made by the program, not the user
    search::OwnerThread Thread; // last: detaches the workers first
};

// The window-part installer (see ui/shell/WindowParts.h).
void InstallSearchPart(TplMainChrome& window);

} // namespace pelorin::ui
