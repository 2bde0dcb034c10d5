// Search jobs in the result tabs: starting a run, its progress, switching
// and closing tabs, re-search, the state texts and the page changes.
#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "core/search/ClusterFetch.h"
#include "ui/search/ResultList.h"
#include "ui/search/ResultListModel.h"
#include "ui/search/ResultTabs.h"
#include "ui/search/SearchPart.h"
#include "ui/shell/MainChrome.h"
#include "ui/shell/MessageBox.h"
#include "ui/shell/PictureButton.h"
#include "ui/shell/QtText.h"
#include "ui/shell/Session.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace pelorin::ui {

namespace {

// Formats the count with the search module's thousands formatter, which yields code page 949 text,
// and converts that text for Qt.
QString Count(std::size_t n) {
    return FromCp949(search::FormatThousands(static_cast<std::int64_t>(n)));
}

// Tab captions treat a single '&' as a mnemonic marker, so the keyword goes through
// DoubleAmpersands before it is converted and shown.
QString KeywordCaption(const search::TplNormalSearch& job) {
    return FromCp949(search::DoubleAmpersands(job.Conditions.Keyword));
}

// The pages the result tabs show on.
bool IsSearchPage(int page) {
    return page == PageNormal || page == PageDonation || page == PageCheat;
}

// Status holds the end code that WMSearchProgress stored from DescribeSearchEnd. These two codes
// are the ones tmrStateTimer must not turn into a count of results.
bool RefusedForMaintenance(const search::TplNormalSearch& job) {
    return job.Status == int(search::PROGRESS_MAINTENANCE) ||
           job.Status == int(search::PROGRESS_DAILY_MAINTENANCE);
}

// Runs a step with the tab bar's own change handling held back.
template <typename Fn> void Quietly(int& updates, Fn fn) {
    // This is a counter rather than a flag, so nested calls keep the handling held back until the
    // outermost call returns.
    ++updates;
    fn();
    --updates;
}

} // namespace

// With no job given, a new run either reuses the fraud-report tab at index 0 or gets a fresh job
// and tab. A job that is given must already own a tab, which is found by its JobID. In every case
// the tab is marked running with a count of 0, the list is bound to the job's table and the worker
// is started. Only when the worker starts does the typed keyword enter the history shown in
// rcbKeyword.
void TplSearchPart::StartNormalSearch(const TplSearchInfo& info,
                                      std::shared_ptr<search::TplNormalSearch> job) {
    if (!job) {
        // A running tab's caption starts with kRunningMark. So only a finished fraud-report tab at
        // index 0 passes this prefix test, and that is what makes it reusable below.
        const bool firstIsCheat =
            rtcNormal->count() > 0 && rtcNormal->Caption(0).startsWith(QStringLiteral("더치트"));
        int index = -1;
        // Job(0) must be non-null, so the job-less placeholder tab is never taken as the job to
        // reuse.
        if (info.Keyword == search::CheatKeyword() && firstIsCheat && rtcNormal->Job(0)) {
            // A finished fraud-report search takes the new run.
            index = 0;
            job = rtcNormal->Job(0);
            // The list is emptied before the table it shows loses its rows, and the old results go
            // so the rerun starts from none.
            NormalRows->Clear();
            job->Conditions = info;
            job->Results.Clear();
        } else {
            // ++LastJobID gives each job in this part a new ID. Progress messages and
            // FindTabByJobID use that ID to find the tab.
            job = std::make_shared<search::TplNormalSearch>(this, Thread.Link(), info, ++LastJobID);
            // A fraud-report tab in first place keeps place 0, so a tab for a different keyword
            // goes to 1, after it; otherwise the new tab goes first. E.g. with tabs [fraud, shoes]
            // a search for bag inserts at 1, giving [fraud, bag, shoes].
            const int at = info.Keyword != search::CheatKeyword() && firstIsCheat ? 1 : 0;
            Quietly(TabUpdates, [&] { index = rtcNormal->InsertResultTab(at, QString(), job); });
        }
        // The tab is selected with the tab bar's change handling held back; the steps below bind
        // the list and set the caption themselves.
        Quietly(TabUpdates, [&] { rtcNormal->setCurrentIndex(index); });
    }
    const int index = rtcNormal->FindTabByJobID(job->JobID);

    const QString summary = ShowSearchConditions(info);
    rtcNormal->setTabToolTip(index, summary);
    rtcNormal->SetCaption(index, QChar(TplResultTabBar::kRunningMark) + KeywordCaption(*job) +
                                     QStringLiteral("(0)"));
    // 0 means no end code yet; ShowJobState reads 0 on a stopped job as PROGRESS_END.
    job->Status = 0;
    // This is an aliasing shared_ptr: it points at job->Results but shares ownership of the whole
    // job. So the table stays alive while the list holds it, even after the tab is closed.
    NormalRows->SetTable(std::shared_ptr<const ResultTable>(job, &job->Results));
    rtcNormal->SetSort(index, {}); // a new run shows its rows as they come

    const TplSession& session = Session();
    // On failure only the message shows, and the keyword history is left as it was.
    if (!search::StartSearchWorker(job, {session.ServerAddress, session.ClientVersion})) {
        ShowMessageBox(&Window, QStringLiteral("서버에 연결할 수 없습니다"));
    } else {
        SetStateText(QStringLiteral("검색 중.."));
        // Add takes the typed text and the job's keyword and returns the entry to show. The combo
        // is then rebuilt from the whole history, and its edit text is set to that entry.
        const std::string top = KeywordList.Add(ToCp949(rcbKeyword->currentText()), info.Keyword);
        rcbKeyword->clear();
        for (const std::string& entry : KeywordList.Entries())
            rcbKeyword->addItem(FromCp949(entry));
        rcbKeyword->setEditText(FromCp949(top));
    }
    UpdateResearchPanel();
}

// Handles a job's progress message. A value of 0 or more means the job is still running; a
// negative value ends the run and is the end code handed to DescribeSearchEnd. The tab is looked
// up again by JobID, because it may have been closed or moved since the job started.
void TplSearchPart::WMSearchProgress(int jobId, int progress) {
    const int index = rtcNormal->FindTabByJobID(jobId);
    if (index < 0)
        return; // the tab was closed
    const std::shared_ptr<search::TplNormalSearch> job = rtcNormal->Job(index);
    // The running mark stays for any value from 0 up and is dropped for every negative one, e.g. 5
    // keeps the mark and -1 clears it.
    const QString prefix =
        progress <= -1 ? QString() : QString(QChar(TplResultTabBar::kRunningMark));
    if (progress < 0) {
        // Elapsed time is only shown while a job runs, so the start time is cleared at the end.
        // The finished rows are then sent off for their clusters.
        job->StartTime = {};
        FetchClusters(*job);
    }
    // Only the shown tab touches the list. A background tab's rows are filled when it is selected,
    // through the full refill in rtcNormalChange.
    if (index == rtcNormal->currentIndex()) {
        if (!job->Results.Empty())
            FillResultList(search::FillMode::AppendPage);
        if (progress < 0) {
            // Status changes only when DescribeSearchEnd gives state text. Otherwise it stays 0,
            // which ShowJobState later reads as PROGRESS_END.
            const search::SearchEnd end = search::DescribeSearchEnd(progress, CountResults(*job));
            if (!end.stateText.empty()) {
                job->Status = end.status;
                SetStateText(FromCp949(end.stateText));
            }
            // Not over the tip dialog the search may have opened meanwhile.
            if (!end.message.empty())
                ShowMessageBoxAfterDialogs(&Window, FromCp949(end.message));
        }
    }
    // The message box may have let the user close the tab meanwhile.
    const int now = rtcNormal->FindTabByJobID(jobId);
    // The caption is the mark (while running), the keyword and the formatted count in parentheses.
    // E.g. a finished run for abc gives abc followed by its row count in brackets.
    if (now >= 0)
        rtcNormal->SetCaption(now, prefix + KeywordCaption(*job) + QStringLiteral("(") +
                                       Count(CountResults(*job)) + QStringLiteral(")"));
}

// Rows are copied under ListFillLock, the lock FillResultList holds while the list reads the
// table, so the copy never meets a fill halfway through. The fetch itself runs outside the lock,
// and each batch of clusters it reports is added to NormalRows.
void TplSearchPart::FetchClusters(const search::TplNormalSearch& job) {
    std::vector<ResultTable::Row> rows;
    {
        std::lock_guard<std::recursive_mutex> lock(Window.ListFillLock);
        rows = job.Results.AllRows();
    }
    const TplSession& session = Session();
    search::StartClusterFetch(
        session.ServerAddress, session.ClientVersion, search::RowLinkIDs(job.Results, rows),
        Thread.Link(),
        [this](const search::ListingClusters& clusters) { NormalRows->AddClusters(clusters); });
}

// Binds the list to the current tab's table and fills it in the given mode. If the bound table is
// a different one, RefillAll is forced, since appending a page onto another job's rows would mix
// two runs.
void TplSearchPart::FillResultList(search::FillMode mode) {
    const int index = rtcNormal->currentIndex();
    const std::shared_ptr<search::TplNormalSearch>& job = rtcNormal->Job(index);
    if (!job)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(Window.ListFillLock);
        if (NormalRows->Table() != &job->Results) {
            NormalRows->SetTable(std::shared_ptr<const ResultTable>(job, &job->Results));
            mode = search::FillMode::RefillAll;
        }
        NormalRows->Fill(mode);
        // A refill shows the rows in the order the tab's own sort gives them.
        if (mode != search::FillMode::AppendPage)
            rlvNormal->RestoreSort(rtcNormal->Sort(index));
    }
    // Runs outside the lock and lets the list repaint and input be handled between progress
    // messages.
    QCoreApplication::processEvents();
}

// Runs when the current tab changes; ClosingTabs makes it ignore the changes CloseAllTabs causes
// while removing tabs. The tab bar is disabled and a wait cursor shown while the list refills, so
// no further switch starts mid-fill. The job's SearchKind, a number held as text, picks the page
// to show.
void TplSearchPart::rtcNormalChange() {
    if (ClosingTabs)
        return;
    const int index = rtcNormal->currentIndex();
    rtcNormal->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The job-less placeholder tab skips straight to updating the research panel, which hides it.
    if (const std::shared_ptr<search::TplNormalSearch> job = rtcNormal->Job(index)) {
        rtcNormal->setTabToolTip(index, ShowSearchConditions(job->Conditions));
        FillResultList(search::FillMode::RefillAll);
        Window.SwitchPage(QString::fromStdString(job->Conditions.SearchKind).toInt());
        ShowJobState(*job);
    }
    UpdateResearchPanel();
    rtcNormal->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Shows the state text a stopped job ended with: its stored end code, or PROGRESS_END when none
// was stored (Status 0). When DescribeSearchEnd gives no text, the previous state text stays.
void TplSearchPart::ShowJobState(const search::TplNormalSearch& job) {
    if (job.Running()) {
        SetStateText(QStringLiteral("검색 중.."));
        return;
    }
    const int progress = job.Status == 0 ? int(search::PROGRESS_END) : job.Status;
    const search::SearchEnd end = search::DescribeSearchEnd(progress, CountResults(job));
    if (!end.stateText.empty())
        SetStateText(FromCp949(end.stateText));
}

void TplSearchPart::rtcNormalDblClick() {
    if (ClosingTabs)
        return;
    if (const auto& job = rtcNormal->Job(rtcNormal->currentIndex()))
        ShowSearchConditions(job->Conditions);
}

// Leaves a single job-less tab captioned for a new search and clears what the old tab showed.
// rlbKD is cleared before FitSearchInfoPanel, so on the watch page the panel hides.
void TplSearchPart::ResetToPlaceholder() {
    Quietly(TabUpdates, [&] {
        rtcNormal->InsertResultTab(0, TplResultTabBar::NewSearchCaption(), nullptr);
        rtcNormal->setCurrentIndex(0);
    });
    rlbKD->clear();
    rlbSearchInfo->clear();
    rlbDetailSearch->clear();
    FitSearchInfoPanel();
    NormalRows->Clear();
    SetStateText(QString());
}

// Nothing happens when only the placeholder tab is left or when the current tab has no job.
void TplSearchPart::CloseCurrentTab() {
    if (rtcNormal->count() == 1 && rtcNormal->FirstIsPlaceholder())
        return;
    const int index = rtcNormal->currentIndex();
    if (!rtcNormal->Job(index))
        return;
    // Released at once; its worker finds it gone and stops.
    NormalRows->Clear();
    Quietly(TabUpdates, [&] { rtcNormal->removeTab(index); });
    if (rtcNormal->count() == 0) {
        ResetToPlaceholder();
        return;
    }
    // Selects the tab now at the closed one's place, or else the last tab: closing index 2 of 3
    // tabs selects index 1, and closing index 0 selects the new index 0. rtcNormalChange is then
    // called by hand, since the change handling was held back.
    Quietly(TabUpdates,
            [&] { rtcNormal->setCurrentIndex(std::min(index, rtcNormal->count() - 1)); });
    rtcNormalChange();
}

// Closes every tab that has a job, after a confirmation when ask is set. A placeholder in first
// place means there is nothing to close.
void TplSearchPart::CloseAllTabs(bool ask) {
    if (rtcNormal->FirstIsPlaceholder())
        return;
    if (ask &&
        ShowMessageBox(&Window, QStringLiteral("현재 열려있는 검색탭을 모두 닫으시겠습니까?"),
                       kProgramTitle, true) == TplDialog::ResultCancel)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Set for the whole removal, so rtcNormalChange and rtcNormalDblClick ignore the tab changes
    // it causes.
    ClosingTabs = true;
    NormalRows->Clear();
    Quietly(TabUpdates, [&] {
        // The loop runs backwards, so removing tab i leaves the indexes still to visit unchanged.
        for (int i = rtcNormal->count() - 1; i >= 0; --i)
            if (rtcNormal->Job(i))
                rtcNormal->removeTab(i);
    });
    // This only happens when every tab went; job-less tabs are kept.
    if (rtcNormal->count() == 0)
        ResetToPlaceholder();
    ClosingTabs = false;
    QApplication::restoreOverrideCursor();
}

void TplSearchPart::UpdateResearchPanel() {
    const auto& job = rtcNormal->Job(rtcNormal->currentIndex());
    // Re-search only applies to SearchKind "0" jobs shown on the normal page; the placeholder tab
    // hides the panel.
    rpnResearch->setVisible(job && job->Conditions.SearchKind == "0" &&
                            Window.CurrentPage() == PageNormal);
}

// Narrows the current search: the trimmed extra words are appended to the job's keyword, and the
// search reruns through rbbSearchClick. Only SearchKind "0" jobs take it, and empty input does
// nothing.
void TplSearchPart::rbbResearchClick() {
    const auto& job = rtcNormal->Job(rtcNormal->currentIndex());
    if (!job || job->Conditions.SearchKind != "0")
        return;
    const QString more = retReSearch->text().trimmed();
    retReSearch->setText(more);
    if (more.isEmpty())
        return;
    const std::string moreText = ToCp949(more);
    // A nonzero result is a 1-based character position, hence the selection at bad - 1; 0 means no
    // bad character was found.
    if (const std::size_t bad = search::FindBadKeywordChar(moreText)) {
        ShowMessageBox(&Window, QStringLiteral("검색어에 올바르지 않은 문자가 있습니다."));
        retReSearch->setFocus();
        retReSearch->setSelection(static_cast<int>(bad) - 1, 1);
        return;
    }
    const std::string joined = job->Conditions.Keyword + " " + moreText;
    // If normalising the joined text gives back the old keyword, the extra words added nothing to
    // it.
    if (search::NormaliseKeyword(joined) == job->Conditions.Keyword) {
        ShowMessageBox(&Window, QStringLiteral("이미 입력된 키워드입니다."));
    } else {
        rcbKeyword->setEditText(FromCp949(joined));
        rbbSearchClick();
    }
    retReSearch->clear();
    retReSearch->setFocus();
}

void TplSearchPart::tmrStateTimer() {
    // The timer is stopped while this runs and restarted at the end, so the next interval counts
    // from the end of this tick.
    tmrState->stop();
    // The state field speaks for the search tabs only where they show; a
    // search refused for maintenance keeps saying so rather than becoming a
    // count of nothing.
    const auto& job = rtcNormal->Job(rtcNormal->currentIndex());
    if (job && IsSearchPage(Window.CurrentPage()) && !RefusedForMaintenance(*job)) {
        if (job->Running()) {
            // Whole seconds since StartTime, truncated and thousands-formatted: a start 75.6 s ago
            // shows 75.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now() - job->StartTime)
                                     .count();
            SetStateText(FromCp949(search::FormatThousands(seconds)) +
                         QStringLiteral("초 진행 중.."));
        } else if (!StateText().contains(QStringLiteral("건의 물품이 있습니다"))) {
            SetStateText(Count(CountResults(*job)) + QStringLiteral("건의 물품이 있습니다."));
        }
    }
    tmrState->start();
}

// The timer stops itself, so each start of tmrSearch re-enables the search button once.
void TplSearchPart::tmrSearchTimer() {
    tmrSearch->stop();
    rbbSearch->setEnabled(true);
}

void TplSearchPart::rbtSearchInfoClick() {
    // The arrow's text holds the panel state, with up meaning shown. Hiding sets the height to 0
    // and showing sets it to 56, and the choice is stored as 0 or 1.
    if (rbtSearchInfo->text() == QStringLiteral("↑")) {
        rbtSearchInfo->setText(QStringLiteral("↓"));
        rbtSearchInfo->setToolTip(QStringLiteral("검색조건 보이기"));
        rpnSearchInfo->setFixedHeight(0);
        settings::ShowSearchInfo.Write(0);
    } else {
        rbtSearchInfo->setText(QStringLiteral("↑"));
        rbtSearchInfo->setToolTip(QStringLiteral("검색조건 감추기"));
        rpnSearchInfo->setFixedHeight(56);
        settings::ShowSearchInfo.Write(1);
    }
}

void TplSearchPart::FitSearchInfoPanel() {
    // The watch page has no tab bar and so no toggle for the panel: there it
    // shows only while a watch entry's conditions fill it, and the list
    // starts level with the tree otherwise.
    rpnSearchInfo->setVisible(Window.CurrentPage() != PageAlarm || !rlbKD->text().isEmpty());
}

// Everything page-specific is hidden first and then shown for the given page, so nothing from the
// previous page remains.
void TplSearchPart::PageSwitched(int page) {
    FitSearchInfoPanel();
    rbbCheat1->hide();
    rbbCheat2->hide();
    rpnResearch->hide();
    rbtSearchInfo->setEnabled(true);
    if (page == PageNormal)
        UpdateResearchPanel();
    if (page == PageCheat) {
        rbbCheat1->show();
        rbbCheat2->show();
    }
    // The hidden tab's state text does not follow onto the watch and
    // interest pages; coming back shows the current tab's own again.
    if (!IsSearchPage(page))
        SetStateText(QString());
    else if (const auto& job = rtcNormal->Job(rtcNormal->currentIndex()))
        ShowJobState(*job);
    // The interest page keeps the panel collapsed. An open panel is closed through the click
    // handler, which also stores 0, and the toggle stays disabled until another page enables it.
    if (page == PageInterest) {
        if (rbtSearchInfo->text() == QStringLiteral("↑"))
            rbtSearchInfoClick();
        rbtSearchInfo->setEnabled(false);
    }
    retReSearch->setFixedHeight(18);
}

// Fills in the first search kind and the fraud-report keyword. The search only runs while
// rbbSearch is enabled; otherwise the fields are just filled.
void TplSearchPart::rbbCheatClick() {
    rcbSearch->setCurrentIndex(0);
    rcbKeyword->setEditText(QStringLiteral("더치트"));
    if (rbbSearch->isEnabled())
        rbbSearchClick();
}

// Same as rbbCheatClick, with the donation keyword.
void TplSearchPart::rbbDonationItemClick() {
    rcbSearch->setCurrentIndex(0);
    rcbKeyword->setEditText(QStringLiteral("기부물품"));
    if (rbbSearch->isEnabled())
        rbbSearchClick();
}

} // namespace pelorin::ui
