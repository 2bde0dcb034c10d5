// The search button, the conditions in the controls, the categories and
// the keyword history.
#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "core/net/TplSocket.h"
#include "ui/search/DetailControls.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/BusyCall.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace pelorin::ui {

namespace {

// Selects the character at a 1-based UTF-16 position of the keyword box.
void SelectCharacter(QComboBox* box, std::size_t position) {
    // Focus comes first so the selection shows; position 0 only focuses the box. Position 3
    // selects the third character, at offset 2.
    box->setFocus();
    if (position > 0)
        box->lineEdit()->setSelection(static_cast<int>(position) - 1, 1);
}

void FocusAndSelectAll(QComboBox* box) {
    box->setFocus();
    box->lineEdit()->selectAll();
}

} // namespace

// Checks the keyword, which may send it to the fraud lookup instead, and lets each start step
// veto. It then loads the categories and opens a new tab or reuses the tab of the same keyword,
// and readies the controls for the next search. The check reads the keyword in CP949 and is told
// whether the search combo is on its second entry.
void TplSearchPart::rbbSearchClick() {
    // 1-5: the keyword.
    const QString typed = rcbKeyword->currentText().trimmed();
    // The trimmed text is written back, so the box shows exactly what is checked.
    rcbKeyword->setEditText(typed);
    const search::KeywordCheck check =
        search::CheckKeyword(ToCp949(typed), rcbSearch->currentIndex() == 1);
    if (check.result == search::KeywordResult::Refused) {
        ShowMessageBox(&Window, FromCp949(check.message));
        // A bad character is selected in the box; other refusals focus the box only when the check
        // asks for it.
        if (check.problem == search::KeywordProblem::BadChar)
            SelectCharacter(rcbKeyword, check.badCharPosition);
        else if (check.focusKeyword)
            rcbKeyword->setFocus();
        return;
    }
    if (check.result == search::KeywordResult::CheatLookup) {
        OpenCheatLookup(typed);
        return;
    }
    // Either the cheat condition is switched on or the box takes the keyword as the check rewrote
    // it, never both.
    if (check.forceTheCheat)
        DetailCombos[search::DC_CHEAT]->setCurrentIndex(1);
    else
        rcbKeyword->setEditText(FromCp949(check.keyword));

    // The steps run in the order they were added; the first one returning false stops the search
    // before the categories load.
    for (SearchStartSteps* steps : StartSteps)
        if (!steps->BeforeSearch())
            return;

    // 6: the categories travel with every search.
    if (!LoadCategories()) {
        // With an error on the socket no message is shown here; step 13 reports that error
        // instead.
        if (Window.Socket && Window.Socket->ErrorCode == 0)
            ShowMessageBox(&Window, QStringLiteral("카테고리를 불러오는데 실패하였습니다."));
    } else {
        // 7-9.
        const int kind = check.searchKind;
        // Search kind 3 opens the donation page, 4 the cheat page, and any other kind the normal
        // page.
        Window.SwitchPage(kind == 3 ? PageDonation : kind == 4 ? PageCheat : PageNormal);
        const TplSearchInfo info = CollectSearchInfo(kind);
        // The placeholder goes only when it is the sole tab; TabUpdates is raised around the
        // removal and brought back to its former value after it.
        if (rtcNormal->count() == 1 && rtcNormal->FirstIsPlaceholder()) {
            ++TabUpdates;
            while (rtcNormal->count() > 0)
                rtcNormal->removeTab(0);
            --TabUpdates;
        }

        // 10: a new tab, or the tab of the same keyword.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Tabs match by keyword alone (FindTabByKeyword), so the other conditions may differ.
        const int same = FindTabByKeyword(info);
        bool started = true;
        if (same < 0) {
            StartNormalSearch(info);
        } else {
            ++TabUpdates;
            rtcNormal->setCurrentIndex(same);
            --TabUpdates;
            // A running tab is not restarted; the cursor is restored before the message, and the
            // steps below are skipped.
            if (rtcNormal->IsRunningCaption(same)) {
                QApplication::restoreOverrideCursor();
                ShowMessageBox(&Window, QStringLiteral("검색이 진행중인 키워드입니다."));
                started = false;
            } else if (info.Keyword == search::CheatKeyword()) {
                // The cheat keyword always gets a new tab, even when one already exists.
                StartNormalSearch(info);
            } else if (info.Keyword == search::DonationKeyword()) {
                // The donation keyword refreshes its tab without asking.
                RefreshTab(same, info);
            } else {
                QApplication::restoreOverrideCursor();
                // The wait cursor is lifted for the question and set again after it; Cancel starts
                // a new tab, and any other answer refreshes the tab found.
                const int answer = ShowMessageBox(
                    &Window,
                    QStringLiteral("같은 조건의 검색탭이 있습니다. 새로 갱신하시겠습니까?"),
                    kProgramTitle, true);
                QApplication::setOverrideCursor(Qt::WaitCursor);
                if (answer == TplDialog::ResultCancel)
                    StartNormalSearch(info);
                else
                    RefreshTab(same, info);
            }
        }
        // Returning here also skips the socket error check of step 13.
        if (!started)
            return;

        // 11: ready for the next keyword; the button pauses for a second.
        FocusAndSelectAll(rcbKeyword);
        // The price bounds go back to 0; rbbSearch is disabled and tmrSearch started for the
        // pause.
        rnePrice1->SetValue(0);
        rnePrice2->SetValue(0);
        rbbSearch->setEnabled(false);
        tmrSearch->start();
        QApplication::restoreOverrideCursor();

        // 12.
        if (info.SearchKind == "0")
            for (SearchStartSteps* steps : StartSteps)
                steps->NormalSearchStarted();
    }

    // 13: an error left on the window's connection is reported now.
    if (Window.Socket && Window.Socket->ErrorCode != 0)
        Window.WMServerError(Window.Socket->ErrorCode);
}

// Switches to the normal page and the goods search, then runs the whole button flow, refusals and
// questions included.
void TplSearchPart::SearchKeyword(const QString& keyword) {
    Window.SwitchPage(PageNormal);
    rcbSearch->setCurrentIndex(0); // goods
    rcbKeyword->setEditText(keyword);
    rbbSearchClick();
}

void TplSearchPart::RefreshTab(int index, const TplSearchInfo& info) {
    // Only a tab with a job can be refreshed: the job is reused, its conditions replaced and its
    // results emptied before the search starts on it again.
    std::shared_ptr<search::TplNormalSearch> job = rtcNormal->Job(index);
    if (!job)
        return;
    NormalRows->Clear(); // before the rows it shows go
    job->Conditions = info;
    job->Results.Clear();
    // The new caption is the keyword with "&" doubled, followed by a count of (0).
    rtcNormal->SetCaption(index, FromCp949(search::DoubleAmpersands(info.Keyword)) +
                                     QStringLiteral("(0)"));
    StartNormalSearch(info, job);
}

int TplSearchPart::FindTabByKeyword(const TplSearchInfo& info) const {
    // Returns the first tab whose job has the info's keyword; a tab without a job, such as the
    // placeholder, never matches.
    for (int i = 0; i < rtcNormal->count(); ++i)
        if (const auto& job = rtcNormal->Job(i); job && job->Conditions.Keyword == info.Keyword)
            return i;
    return -1;
}

search::SearchControls TplSearchPart::ReadControls() const {
    // Text fields are converted to CP949 for the search side; each detail combo's index is stored
    // by its position.
    search::SearchControls c;
    c.memberId = Session().MemberID;
    c.assignedMarket = rcbAssignedMarket->isChecked();
    c.category1Id = ToCp949(rcbC1->currentData().toString());
    c.category1Name = ToCp949(rcbC1->currentText());
    c.category2Id = ToCp949(rcbC2->currentData().toString());
    c.category2Name = ToCp949(rcbC2->currentText());
    c.priceFrom = ToCp949(rnePrice1->text());
    c.priceTo = ToCp949(rnePrice2->text());
    c.priceStated = rcbPrice->isChecked();
    c.keyword = ToCp949(rcbKeyword->currentText());
    for (std::size_t i = 0; i < DetailCombos.size(); ++i)
        c.detailIndex[i] = DetailCombos[i]->currentIndex();
    return c;
}

TplSearchInfo TplSearchPart::CollectSearchInfo(int searchKind) {
    return search::CollectSearchInfo(ReadControls(), searchKind);
}

// Returns empty when the view hides prices or is incomplete; in the second case the controls are
// already filled but the info lines stay blank.
QString TplSearchPart::ShowSearchConditions(const TplSearchInfo& info) {
    const search::SearchConditionsView v = search::ShowSearchConditions(info, Session().LoggedIn);
    // The three labels are cleared first, so an early return leaves no stale lines.
    rlbKD->clear();
    rlbSearchInfo->clear();
    rlbDetailSearch->clear();
    // Plain-text labels: "&&" would show twice, so the doubling stays in the
    // captions that read it as a mnemonic (the tabs) and not here.
    rlbKD->setText(FromCp949(info.Keyword));
    FitSearchInfoPanel();
    rcbAssignedMarket->setChecked(v.assignedMarket);
    // The top value is selected first because it decides the child list that the second value is
    // chosen from.
    CategoryState.SelectTopValue(v.category1Id);
    CategoryState.SelectChildValue(v.category2Id);
    ShowCategoryLists();
    if (!v.pricesShown)
        return {};
    rnePrice1->SetValue(v.priceFrom);
    rnePrice2->SetValue(v.priceTo);
    rcbPrice->setChecked(v.priceStated);
    rcbKeyword->setEditText(FromCp949(v.keyword));
    // Only the combos before DC_CHEAT are set, and an index outside a combo's range leaves that
    // combo as it was.
    for (std::size_t i = 0; i < search::DC_CHEAT; ++i)
        if (v.detailIndex[i] >= 0 && v.detailIndex[i] < DetailCombos[i]->count())
            DetailCombos[i]->setCurrentIndex(v.detailIndex[i]);
    if (!v.complete)
        return {};
    rlbSearchInfo->setText(
        FromCp949(v.basicLine).replace(QStringLiteral("&&"), QStringLiteral("&")));
    rlbDetailSearch->setText(FromCp949(v.detailLine));
    return WithQtLineBreaks(FromCp949(v.summary));
}

void TplSearchPart::ClearSearchConditions() {
    // The emptied history is saved at once, so the keyword file is emptied as well.
    ResetSearchConditions();
    // Only the user's own clearing gives up the keyword history.
    KeywordList.Clear();
    rcbKeyword->clear();
    SaveKeywordHistory();
}

void TplSearchPart::ResetSearchConditions() {
    rcbKeyword->setEditText(QString());
    // The categories are reset only when they are loaded; an empty combo has nothing to select.
    if (rcbC1->count() > 0) {
        CategoryState.SelectTop(0);
        ShowCategoryLists();
    }
    rnePrice1->SetValue(0);
    rnePrice2->SetValue(0);
    rcbPrice->setChecked(false);
    for (std::size_t i = 0; i < DetailCombos.size(); ++i)
        DetailCombos[i]->setCurrentIndex(i == search::DC_TERM || i == search::DC_CHEAT ? 1 : 0);
    rlbKD->clear();
    rlbSearchInfo->clear();
    rlbDetailSearch->clear();
    FitSearchInfoPanel();
}

void TplSearchPart::LoadDetailConditions() {
    // indexes is read by combo position and must cover every combo.
    const search::DetailIndexes indexes = search::LoadDetailConditions();
    for (std::size_t i = 0; i < DetailCombos.size(); ++i)
        DetailCombos[i]->setCurrentIndex(indexes[i]);
}

void TplSearchPart::rbbDetailSearchClick() {
    Window.rpnSearch->show();
    SwapDetailButtons(rbbDetailSearch1, rbbDetailSearch);
    // Tag records the panel state, 1 shown and 0 hidden, and DetailPanelShown reads it.
    rbbDetailSearch->Tag = 1;
}

void TplSearchPart::rbbDetailSearch1Click() {
    rlbList->HideList();
    Window.rpnSearch->hide();
    SwapDetailButtons(rbbDetailSearch, rbbDetailSearch1);
    rbbDetailSearch->Tag = 0;
}

bool TplSearchPart::DetailPanelShown() const {
    return rbbDetailSearch->Tag == 1;
}

// --- Categories

bool TplSearchPart::LoadCategories() {
    // A filled first combo means the categories are already loaded: no server call, and true.
    if (rcbC1->count() > 0)
        return true;
    if (!Window.Socket)
        return false;
    net::TplSocket& socket = *Window.Socket;
    const std::string address = Session().ServerAddress;
    const std::string os = ToCp949(Startup().OsVersionText);
    // The load works on a copy, so CategoryRows and the selection state stay as they were when it
    // fails.
    search::CategoryTable table = CategoryRows;
    bool loaded = false;
    // loaded is set inside the call that runs under the busy cursor.
    RunWithBusyCursor([&] { loaded = search::LoadCategories(socket, address, os, table); });
    if (!loaded)
        return false;
    CategoryRows = table;
    CategoryState.SetTable(std::move(table));
    ShowCategoryLists();
    // The rows are shown even then, but an error on the socket makes the result false, so
    // rbbSearchClick stops and reports the error at step 13.
    return socket.ErrorCode == 0;
}

void TplSearchPart::ResetCategories() {
    // Empty combos make the next LoadCategories ask the server again.
    rcbC1->clear();
    rcbC2->clear();
}

void TplSearchPart::rcbC1Change() {
    // The child list follows the newly selected top entry.
    CategoryState.SelectTop(rcbC1->currentIndex());
    ShowCategoryLists();
}

void TplSearchPart::ShowCategoryLists() {
    const auto fill = [](QComboBox* combo, const search::ComboList& list, int selected) {
        // Signals are blocked so that clearing and refilling the combo emits no index change.
        combo->blockSignals(true);
        combo->clear();
        for (std::size_t i = 0; i < list.items.size(); ++i)
            combo->addItem(FromCp949(list.items[i]), FromCp949(list.values[i]));
        combo->setCurrentIndex(selected);
        combo->blockSignals(false);
    };
    fill(rcbC1, CategoryState.TopLevel(), CategoryState.TopIndex());
    fill(rcbC2, CategoryState.Children(), CategoryState.ChildIndex());
}

// --- Keyword history

QString TplSearchPart::KeywordFilePath() const {
    // The file name is joined directly onto ExeFolder, with no separator added.
    return Startup().ExeFolder + QString::fromLatin1(search::kKeywordFileName.data(),
                                                     int(search::kKeywordFileName.size()));
}

void TplSearchPart::LoadKeywordHistory() {
    // Entries are stored in CP949 and converted for display; the edit text is emptied afterwards
    // because adding items can fill it.
    KeywordList.Load(KeywordFilePath().toStdString());
    rcbKeyword->clear();
    for (const std::string& entry : KeywordList.Entries())
        rcbKeyword->addItem(FromCp949(entry));
    rcbKeyword->setEditText(QString());
}

void TplSearchPart::SaveKeywordHistory() const {
    KeywordList.Save(KeywordFilePath().toStdString());
}

} // namespace pelorin::ui
