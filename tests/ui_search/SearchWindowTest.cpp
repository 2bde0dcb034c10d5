/*
 * Drives the search page against the shared test server through SearchHarness. Keywords are
 * checked and normalised, searches fill tabs page by page, and tabs are refreshed, closed and
 * sorted. Special searches switch pages, maintenance ends a run with its message, and rows are
 * opened, copied and looked up. Message boxes are read from a TplMessageBoxScript's Calls, and
 * opened links from the harness's launcher, so the checks inspect those rather than the screen.
 * Some tests fill the list from hand-built tables instead of a search.
 */
#include "SearchWindowTest.h"

#include "RowBuilder.h"
#include "SearchHarness.h"
#include "ui/search/DetailControls.h"
#include "ui/search/SearchLinks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSignalSpy>

using namespace pelorin;
using namespace pelorin::ui;
using pelorin::test::SearchHarness;

namespace {

// The mark that leads a caption while its search is still running, held as a QChar so it can be
// joined to caption texts.
const QChar kMark(TplResultTabBar::kRunningMark);

// The count at the end of a caption "keyword(1,234)".
int CaptionCount(const QString& caption) {
    // Takes the text between the last '(' and the final character, drops the commas and parses it.
    // For "아이폰(1,234)", open is 3 and mid(4, 10 - 3 - 2) gives "1,234", which yields 1234.
    const int open = caption.lastIndexOf('(');
    return caption.mid(open + 1, caption.size() - open - 2).remove(',').toInt();
}

// The English locale groups thousands with commas, as the captions and state texts do, so 1234
// gives "1,234".
QString Grouped(int n) {
    return QLocale(QLocale::English).toString(n);
}

// The price of each row, in the model's current display order.
std::vector<std::int64_t> Prices(const TplResultListModel& model) {
    std::vector<std::int64_t> prices;
    for (int row = 0; row < model.rowCount(); ++row)
        prices.push_back(model.Item(row)->Price);
    return prices;
}

// Priced rows in order, rows without a price (0) only at the end.
bool PricedThenUnpriced(const std::vector<std::int64_t>& prices, bool ascending) {
    // The first loop walks while the next price is nonzero; it fails on a zero inside the priced
    // run or on a pair out of order, and equal neighbours pass. The second loop then requires
    // every later price to be 0. Ascending {100, 300, 0, 0}: 100 and 300 pass, i stops at 1, and
    // rows 2 and 3 are zero, so the result is true. {0, 100} fails at once.
    std::size_t i = 0;
    for (; i + 1 < prices.size() && prices[i + 1] != 0; ++i)
        if (prices[i] == 0 || (ascending ? prices[i] > prices[i + 1] : prices[i] < prices[i + 1]))
            return false;
    for (++i; i < prices.size(); ++i)
        if (prices[i] != 0)
            return false;
    return true;
}

} // namespace

void SearchWindowTest::keywordValidation_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("selected"); // start of the one selected character, -1 none
    QTest::newRow("blank") << "   " << QStringLiteral("검색어를 입력하세요.") << -1;
    // Lone jamo are refused, and selected gives the position of the first one: 0 for ㄱ at the
    // start, and 2 for ㅗ after 아이.
    QTest::newRow("lone consonants first")
        << QStringLiteral("ㄱㄴ아이폰") << QStringLiteral("검색어에 올바르지 않은 문자가 있습니다.")
        << 0;
    QTest::newRow("lone vowel inside")
        << QStringLiteral("아이ㅗ폰") << QStringLiteral("검색어에 올바르지 않은 문자가 있습니다.")
        << 2;
    // The placeholder tab's caption, 새 검색, cannot be searched, with or without its space.
    QTest::newRow("placeholder caption")
        << QStringLiteral("새 검색") << QStringLiteral("사용하실 수 없는 검색어입니다.") << -1;
    QTest::newRow("placeholder joined")
        << QStringLiteral("새검색") << QStringLiteral("사용하실 수 없는 검색어입니다.") << -1;
    QTest::newRow("one character")
        << QStringLiteral("폰") << QStringLiteral("검색어는 두글자 이상이어야 합니다.") << -1;
    // Repeated words count once, so 폰 typed three times is still one character.
    QTest::newRow("one word repeated")
        << QStringLiteral("폰  폰 폰") << QStringLiteral("검색어는 두글자 이상이어야 합니다.")
        << -1;
    // Twenty-one copies of one Hangul syllable, one over the limit of 20.
    QTest::newRow("21 characters")
        << QString(21, QChar(0xAC00)) << QStringLiteral("검색어는 20자 이하여야 합니다.") << -1;
}

void SearchWindowTest::keywordValidation() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, selected);
    SearchHarness h;
    TplMessageBoxScript boxes;
    // h.Search also fires the search timer, so any check that runs only after the button's pause
    // has run as well.
    h.Search(typed);
    QCOMPARE(boxes.Calls.size(), std::size_t(1));
    QCOMPARE(boxes.Calls[0].Text, message);
    QCOMPARE(boxes.Calls[0].Title, kProgramTitle);
    // Nothing was started.
    QCOMPARE(h.Tabs(), 1);
    QVERIFY(h.Part->rtcNormal->FirstIsPlaceholder());
    QVERIFY(h.Part->rbbSearch->isEnabled());
    // For a bad character, the box is followed by selecting exactly that one character in the
    // keyword edit.
    if (selected >= 0) {
        QCOMPARE(h.Part->rcbKeyword->lineEdit()->selectionStart(), selected);
        QCOMPARE(h.Part->rcbKeyword->lineEdit()->selectedText().size(), 1);
    }
}

void SearchWindowTest::keywordIsNormalisedBeforeTheSearch() {
    SearchHarness h;
    TplMessageBoxScript boxes;
    // The surrounding and doubled spaces go, and the second 노트북 is dropped as a repeat, leaving
    // 노트북 삼성 in the job and in the box.
    h.Part->rcbKeyword->setEditText(QStringLiteral("  노트북   노트북 삼성  "));
    // The button is clicked directly rather than through h.Search, so that its pause can be
    // checked before the timer fires.
    h.Part->rbbSearchClick();
    // The button pauses until the timer's first tick.
    QVERIFY(!h.Part->rbbSearch->isEnabled());
    QVERIFY(h.Part->tmrSearch->isActive());
    h.Part->tmrSearchTimer();
    QVERIFY(h.Part->rbbSearch->isEnabled());
    QVERIFY(!h.Part->tmrSearch->isActive());
    QVERIFY(boxes.Calls.empty());
    QCOMPARE(h.Tabs(), 1);
    QCOMPARE(h.Part->rtcNormal->Job(0)->Conditions.Keyword, K("노트북 삼성"));
    QCOMPARE(h.Part->rcbKeyword->currentText(), QStringLiteral("노트북 삼성"));
    QVERIFY(h.WaitForEnd(0));
}

void SearchWindowTest::searchRunsIntoATabPageByPage() {
    SearchHarness h;
    TplMessageBoxScript boxes;
    // The spy is made before the search, so every page's rowsInserted signal is caught.
    QSignalSpy inserted(h.Part->NormalRows, &QAbstractItemModel::rowsInserted);
    h.Search(QStringLiteral("아이폰"));

    // Running: the mark leads the caption, the tab shows a busy sign instead.
    QCOMPARE(h.Caption(0), kMark + QStringLiteral("아이폰(0)"));
    QCOMPARE(h.Part->rtcNormal->tabText(0), QStringLiteral("아이폰(0)"));
    QVERIFY(!h.Part->rtcNormal->tabIcon(0).isNull());
    QCOMPARE(h.Part->StateText(), QStringLiteral("검색 중.."));
    QCOMPARE(h.Part->rlbKD->text(), QStringLiteral("아이폰"));
    QVERIFY(h.Part->rtcNormal->Job(0)->Running());
    // The harness stops tmrState, so the test calls its tick by hand.
    h.Part->tmrStateTimer(); // the elapsed time while it runs
    QVERIFY(h.Part->StateText().endsWith(QStringLiteral("초 진행 중..")));
    // This spy is made only now, so it counts resets from here on, and none may happen while the
    // pages arrive.
    QSignalSpy reset(h.Part->NormalRows, &QAbstractItemModel::modelReset);

    QVERIFY(h.WaitForEnd(0));
    const int count = CaptionCount(h.Caption(0));
    // Pages hold 25 rows, so more than 25 results means at least two pages came.
    QVERIFY2(count > 25, "the search should need several pages");
    QCOMPARE(h.Caption(0), QStringLiteral("아이폰(%1)").arg(Grouped(count)));
    QVERIFY(h.Part->rtcNormal->tabIcon(0).isNull());
    QCOMPARE(h.Part->StateText(), Grouped(count) + QStringLiteral("건이 검색되었습니다."));
    QVERIFY(boxes.Calls.empty());

    // Pages were appended one after another, never by refilling the list.
    QCOMPARE(h.Rows(), count);
    QCOMPARE(reset.count(), 0);
    QVERIFY(inserted.count() >= 2);
    int shown = 0;
    // rowsInserted carries the parent, the first row and the last row. Each page must start right
    // after the previous page's last row and hold at most 25 rows; pages 0–24 and then 25–49 leave
    // shown at 50.
    for (const QList<QVariant>& page : inserted) {
        QCOMPARE(page[1].toInt(), shown);
        QVERIFY(page[2].toInt() - page[1].toInt() < 25);
        shown = page[2].toInt() + 1;
    }
    // Together, the inserted ranges cover every row exactly once.
    QCOMPARE(shown, count);

    // The next tick of the state timer shows the stock count.
    h.Part->tmrStateTimer();
    QCOMPARE(h.Part->StateText(), Grouped(count) + QStringLiteral("건의 물품이 있습니다."));
    QCOMPARE(h.Part->History().Entries().front(), K("아이폰"));
    // After a search the price boxes read 0 and the button pauses.
    QCOMPARE(h.Part->rnePrice1->text(), QStringLiteral("0"));
}

void SearchWindowTest::keywordHistoryIsSavedAtExit() {
    SearchHarness h;
    // These searches are not awaited; the newest keyword sits first in the box.
    h.Search(QStringLiteral("아이폰"));
    h.Search(QStringLiteral("냉장고"));
    QCOMPARE(h.Part->rcbKeyword->itemText(0), QStringLiteral("냉장고"));
    QCOMPARE(h.Part->rcbKeyword->itemText(1), QStringLiteral("아이폰"));
    // Saving every part writes the history file and also lets the running jobs go.
    for (ui::WindowPart* part : h.Window->Parts.Steps)
        part->SaveState();
    QVERIFY(h.Part->rtcNormal->FirstIsPlaceholder()); // the jobs were let go
    QFile file(h.Env.Path(QStringLiteral("Keyword.lst")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds one keyword per line, newest first, and each line ends in CR LF.
    QCOMPARE(file.readAll().toStdString(), K("냉장고\r\n아이폰\r\n"));

    TplMainChrome next; // the next start offers them again
    const TplSearchPart part(next);
    QCOMPARE(part.rcbKeyword->count(), 2);
    QCOMPARE(part.rcbKeyword->itemText(0), QStringLiteral("냉장고"));
}

void SearchWindowTest::ampersandsShowAsWritten() {
    SearchHarness h;
    h.Search(QStringLiteral("a&b 노트북"));
    QVERIFY(h.WaitForEnd(0));
    // Qt takes a single & in tab text as a shortcut marker, so the caption doubles it to show one,
    // while the keyword label keeps it single.
    QVERIFY(h.Caption(0).startsWith(QStringLiteral("a&&b 노트북(")));
    QCOMPARE(h.Part->rlbKD->text(), QStringLiteral("a&b 노트북"));
}

void SearchWindowTest::researchWithinATab() {
    SearchHarness h;
    h.Search(QStringLiteral("아이폰"));
    QVERIFY(h.WaitForEnd(0));
    QVERIFY(h.Part->rpnResearch->isVisible());
    TplMessageBoxScript boxes;
    // Spaces around a keyword the tab already holds do not hide it: the re-search is refused and
    // its field is emptied.
    h.Part->retReSearch->setText(QStringLiteral(" 아이폰 "));
    QTest::keyClick(h.Part->retReSearch, Qt::Key_Return);
    QCOMPARE(boxes.Calls.size(), std::size_t(1));
    QCOMPARE(boxes.Calls[0].Text, QStringLiteral("이미 입력된 키워드입니다."));
    QCOMPARE(h.Tabs(), 1);
    QCOMPARE(h.Part->retReSearch->text(), QString());

    h.Part->rbbSearch->setEnabled(true);
    h.Part->retReSearch->setText(QStringLiteral("케이스"));
    h.Part->rbbResearchClick();
    QCOMPARE(h.Tabs(), 2);
    // The re-search opens a new tab at index 0 whose keyword is both words joined by a space; the
    // first tab moves to index 1.
    QCOMPARE(h.Part->rtcNormal->Job(0)->Conditions.Keyword, K("아이폰 케이스"));
    QVERIFY(h.WaitForEnd(0));
    // A search within the first tab's results gives no more rows than that tab counted.
    QVERIFY(h.Rows() <= CaptionCount(h.Caption(1)));
}

void SearchWindowTest::sameKeywordAsksToRefreshOrOpensAnotherTab() {
    SearchHarness h;
    h.Search(QStringLiteral("갤럭시"));
    QVERIFY(h.WaitForEnd(0));
    const int count = h.Rows();
    const int firstJob = h.Part->rtcNormal->Job(0)->JobID;
    {
        TplMessageBoxScript boxes({1}); // OK: refresh
        h.Search(QStringLiteral("갤럭시"));
        QCOMPARE(boxes.Calls.size(), std::size_t(1));
        QCOMPARE(boxes.Calls[0].Text,
                 QStringLiteral("같은 조건의 검색탭이 있습니다. 새로 갱신하시겠습니까?"));
        // The question offers Cancel, which is the way to a second tab.
        QVERIFY(boxes.Calls[0].WithCancel);
    }
    QCOMPARE(h.Tabs(), 1);
    // Refreshing reuses the job and its JobID and runs it again.
    QCOMPARE(h.Part->rtcNormal->Job(0)->JobID, firstJob);
    QVERIFY(h.Part->rtcNormal->IsRunningCaption(0));
    QVERIFY(h.WaitForEnd(0));
    QCOMPARE(h.Rows(), count); // emptied, then filled again
    {
        TplMessageBoxScript boxes({2}); // Cancel: another tab
        h.Search(QStringLiteral("갤럭시"));
        QCOMPARE(boxes.Calls.size(), std::size_t(1));
    }
    QCOMPARE(h.Tabs(), 2);
    // The new tab takes index 0 with a job of its own, and the first tab moves behind it.
    QCOMPARE(h.Part->rtcNormal->currentIndex(), 0);
    QVERIFY(h.Part->rtcNormal->Job(0)->JobID != firstJob);
    QVERIFY(h.WaitForEnd(0));
}

void SearchWindowTest::runningKeywordIsRefused() {
    SearchHarness h;
    TplMessageBoxScript boxes;
    h.Search(QStringLiteral("노트북"));
    // No event has run since: the worker waits for the window, so the tab
    // is still running.
    h.Search(QStringLiteral("노트북"));
    QCOMPARE(boxes.Calls.size(), std::size_t(1));
    QCOMPARE(boxes.Calls[0].Text, QStringLiteral("검색이 진행중인 키워드입니다."));
    QCOMPARE(h.Tabs(), 1);
    QVERIFY(h.WaitForEnd(0));

    // Enter while the button pauses is answered, and consumed.
    h.Part->rbbSearch->setEnabled(false);
    h.Part->rcbKeyword->setEditText(QStringLiteral("모니터"));
    QTest::keyClick(h.Part->rcbKeyword->lineEdit(), Qt::Key_Return);
    QCOMPARE(boxes.Calls.back().Text, QStringLiteral("검색이 진행 중입니다."));
    QCOMPARE(h.Tabs(), 1);
}

void SearchWindowTest::closingTabsBringsThePlaceholderBack() {
    SearchHarness h;
    h.Search(QStringLiteral("아이폰"));
    QVERIFY(h.WaitForEnd(0));
    const int phones = h.Rows();
    h.Search(QStringLiteral("냉장고"));
    QVERIFY(h.WaitForEnd(0));
    QCOMPARE(h.Tabs(), 2);
    // The close button shows only while a real search tab is open.
    QVERIFY(h.Part->rtcNormal->rbbCloseTab->isVisible());

    h.Part->CloseCurrentTab(); // 냉장고
    QCOMPARE(h.Tabs(), 1);
    QCOMPARE(h.Caption(0), QStringLiteral("아이폰(%1)").arg(Grouped(phones)));
    QCOMPARE(h.Rows(), phones); // the list follows the tab now in front

    h.Part->CloseCurrentTab();
    QCOMPARE(h.Tabs(), 1);
    // Closing the last real tab puts the placeholder back and clears the list, the state text and
    // the keyword label.
    QCOMPARE(h.Caption(0), QStringLiteral("새 검색"));
    QCOMPARE(h.Rows(), 0);
    QCOMPARE(h.Part->StateText(), QString());
    QCOMPARE(h.Part->rlbKD->text(), QString());
    QVERIFY(!h.Part->rtcNormal->rbbCloseTab->isVisible());

    h.Part->CloseCurrentTab(); // the placeholder stays
    QCOMPARE(h.Tabs(), 1);
    QCOMPARE(h.Caption(0), QStringLiteral("새 검색"));

    // Close all: Cancel keeps the tabs, OK closes them.
    h.Search(QStringLiteral("아이폰"));
    h.Search(QStringLiteral("냉장고"));
    {
        TplMessageBoxScript boxes({2});
        h.Part->CloseAllTabs();
        QCOMPARE(boxes.Calls[0].Text,
                 QStringLiteral("현재 열려있는 검색탭을 모두 닫으시겠습니까?"));
        QCOMPARE(h.Tabs(), 2);
    }
    TplMessageBoxScript boxes({1});
    h.Part->CloseAllTabs();
    QCOMPARE(h.Tabs(), 1);
    QVERIFY(h.Part->rtcNormal->FirstIsPlaceholder());
    QCOMPARE(h.Rows(), 0);
}

void SearchWindowTest::closingARunningTabStopsItQuietly() {
    SearchHarness h;
    TplMessageBoxScript boxes;
    h.Search(QStringLiteral("카메라"));
    // The tab is closed before the event loop has run, so no page of it has been shown yet.
    h.Part->CloseCurrentTab();
    QVERIFY(h.Part->rtcNormal->FirstIsPlaceholder());
    QTest::qWait(300); // the worker finds its job gone
    QCOMPARE(h.Tabs(), 1);
    QCOMPARE(h.Rows(), 0);
    // No message box appears: a run cut short this way is not reported as an error.
    QVERIFY(boxes.Calls.empty());
}

void SearchWindowTest::sortingLiveResultsByPrice() {
    SearchHarness h;
    h.Search(QStringLiteral("노트북"));
    QVERIFY(h.WaitForEnd(0));
    QVERIFY(h.Rows() > 1);
    // SortColumn is reset to 0 so that the click on the price column counts as a first click,
    // which sorts ascending; the second click turns the order to descending.
    TplResultList::SortColumn() = 0;
    h.Part->rlvNormal->rlvNormalColumnClick(TplResultListModel::ColPrice);
    QVERIFY(PricedThenUnpriced(Prices(*h.Part->NormalRows), true));
    h.Part->rlvNormal->rlvNormalColumnClick(TplResultListModel::ColPrice);
    QVERIFY(PricedThenUnpriced(Prices(*h.Part->NormalRows), false));
}

void SearchWindowTest::eachTabKeepsItsOwnSort() {
    SearchHarness h;
    QHeaderView* header = h.Part->rlvNormal->header();
    h.Search(QStringLiteral("노트북"));
    // Sorted while its pages still arrive: every page takes its places.
    TplResultList::SortColumn() = 0;
    h.Part->rlvNormal->rlvNormalColumnClick(TplResultListModel::ColPrice);
    QVERIFY(h.WaitForEnd(0));
    // More than 25 rows means pages arrived after the sort was set.
    QVERIFY(h.Rows() > 25);
    QVERIFY(PricedThenUnpriced(Prices(*h.Part->NormalRows), true));

    // A new tab shows its rows as they came, without the first tab's arrow.
    h.Search(QStringLiteral("아이폰"));
    QVERIFY(h.WaitForEnd(0));
    QCOMPARE(h.Part->rtcNormal->currentIndex(), 0);
    // -1 means the header shows no sort arrow.
    QCOMPARE(header->sortIndicatorSection(), -1);
    h.Part->rlvNormal->rlvNormalColumnClick(TplResultListModel::ColSubject);
    QCOMPARE(header->sortIndicatorSection(), int(TplResultListModel::ColSubject));

    // Back and forth: each tab comes back in its own order under its arrow.
    h.Part->rtcNormal->setCurrentIndex(1);
    QCOMPARE(header->sortIndicatorSection(), int(TplResultListModel::ColPrice));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(PricedThenUnpriced(Prices(*h.Part->NormalRows), true));
    h.Part->rtcNormal->setCurrentIndex(0);
    QCOMPARE(header->sortIndicatorSection(), int(TplResultListModel::ColSubject));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // A click on the tab's sort column turns its order round.
    h.Part->rlvNormal->rlvNormalColumnClick(TplResultListModel::ColSubject);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

void SearchWindowTest::fillingTheListLetsTheWindowPaintAfterTheLock() {
    SearchHarness h;
    h.Search(QStringLiteral("노트북"));
    QVERIFY(h.WaitForEnd(0));
    // An event waiting while the list is refilled runs once the fill is done
    // and ListFillLock is free again (another thread can take it).
    bool ran = false, lockFree = false;
    // The zero-delay timer is queued before the refill, and nothing else here turns the event
    // loop, so ran being true shows that events were processed during rtcNormalChange.
    QTimer::singleShot(0, h.Window.get(), [&] {
        ran = true;
        // The lock is tried from a separate thread, since a try from the GUI thread would not show
        // whether another thread could take it; get() waits for the answer.
        lockFree = std::async(std::launch::async, [&] {
                       if (!h.Window->ListFillLock.try_lock())
                           return false;
                       h.Window->ListFillLock.unlock();
                       return true;
                   }).get();
    });
    h.Part->rtcNormalChange(); // refills the list of the tab
    QVERIFY(ran);
    QVERIFY(lockFree);
    QVERIFY(h.Rows() > 0);
}

void SearchWindowTest::specialSearchesAndTheirPages() {
    SearchHarness h;
    // Starting the cheat combo at 0 shows that the donation search moves it to 1, matching
    // TheCheat "1" in the job.
    h.Part->DetailCombos[search::DC_CHEAT]->setCurrentIndex(0);
    h.Part->rbbDonationItemClick();
    QCOMPARE(h.Window->CurrentPage(), int(PageDonation));
    const auto& donation = h.Part->rtcNormal->Job(0);
    QCOMPARE(donation->Conditions.SearchKind, std::string("3"));
    QCOMPARE(donation->Conditions.TheCheat, std::string("1"));
    QCOMPARE(h.Part->DetailCombos[search::DC_CHEAT]->currentIndex(), 1);
    QVERIFY(!h.Part->rpnResearch->isVisible());
    QVERIFY(h.WaitForEnd(0));

    h.Part->rbbSearch->setEnabled(true);
    h.Part->rbbCheatClick();
    QCOMPARE(h.Window->CurrentPage(), int(PageCheat));
    QCOMPARE(h.Part->rtcNormal->Job(0)->Conditions.SearchKind, std::string("4"));
    QVERIFY(h.Part->rbbCheat1->isVisible());
    QVERIFY(h.WaitForEnd(0));

    // The search type "더치트" looks the text up at the service instead.
    const int tabs = h.Tabs();
    // Index 1 of the search type combo is 더치트. With it, no tab is added and the launcher records
    // the lookup link for the typed text.
    h.Part->rcbSearch->setCurrentIndex(1);
    h.Search(QStringLiteral("01012345678"));
    QCOMPARE(h.Tabs(), tabs);
    QCOMPARE(h.Launcher->Opened.back(), CheatLookupUrl(QStringLiteral("01012345678")));
    h.Part->rbbCheat1Click();
    QCOMPARE(h.Launcher->Opened.back(), CheatReportUrl());
    QVERIFY(h.Part->rbbCheat1->isEnabled());
}

void SearchWindowTest::maintenanceEndsTheRunWithItsMessage_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    // Each row pairs a server maintenance mode with the state text and the box message that mode
    // should bring.
    QTest::newRow("daily") << "daily" << QStringLiteral("시스템 점검시간입니다.")
                           << QStringLiteral("매일 새벽 5시부터 6시까지는\r\r펠로리 시스템 "
                                             "점검시간입니다.\r\r불편을 끼쳐드려 죄송합니다.");
    QTest::newRow("other") << "other" << QStringLiteral("시스템을 점검중입니다.")
                           << QStringLiteral("펠로리 시스템을 점검중입니다.\r\r잠시 후 다시 "
                                             "이용해 주시기 바랍니다.\r\r불편을 끼쳐드려 "
                                             "죄송합니다.");
}

void SearchWindowTest::maintenanceEndsTheRunWithItsMessage() {
    QFETCH(QString, mode);
    QFETCH(QString, state);
    QFETCH(QString, message);
    SearchHarness h;
    // Categories are loaded first; otherwise the search would stop with the category failure that
    // categoriesFillBothCombos shows.
    QVERIFY(h.Part->LoadCategories()); // before the server goes into maintenance
    QVERIFY(test::SharedServer().SetMaintenance(mode.toStdString()));
    TplMessageBoxScript boxes;
    h.Search(QStringLiteral("아이폰"));
    const bool ended = h.WaitForEnd(0);
    // Maintenance is turned off before any check, so a failed check cannot leave the shared server
    // refusing the later tests.
    test::SharedServer().SetMaintenance("off");
    QVERIFY(ended);
    QCOMPARE(h.Part->StateText(), state);
    QCOMPARE(boxes.Calls.size(), std::size_t(1));
    QCOMPARE(boxes.Calls[0].Text, message);
    // The run ends with no rows and a caption count of 0.
    QCOMPARE(h.Caption(0), QStringLiteral("아이폰(0)"));
    // The refusal stays: the state timer does not turn it into a count of nothing.
    h.Part->tmrStateTimer();
    QCOMPARE(h.Part->StateText(), state);
    // On the watch and interest pages the tab's text goes, and the timer
    // leaves the field alone there; back on the search page it returns.
    for (int page : {int(PageAlarm), int(PageInterest)}) {
        h.Window->SwitchPage(page);
        QVERIFY(h.Part->StateText().isEmpty());
        h.Part->tmrStateTimer();
        QVERIFY(h.Part->StateText().isEmpty());
        h.Window->SwitchPage(PageNormal);
        QCOMPARE(h.Part->StateText(), state);
    }
}

void SearchWindowTest::openingRowsAndTheRowMenu() {
    SearchHarness h;
    auto table = std::make_shared<ResultTable>();
    // A board link on kUnlinkableBoardHost: opening it brings a message and sends the launcher to
    // kFallbackMarketHome instead.
    const QString board = QStringLiteral("http://") + kUnlinkableBoardHost +
                          QStringLiteral("/zboard/zboard.php?id=etc_hungry&no=5");
    test::AddRow(*table, {.cheatNumber = "0105551234",
                          .cheatCount = "4",
                          .url = board.toStdString(),
                          .regDate = "2026-12-02"});
    test::AddRow(*table, {.url = "https://market3.example.kr/item/9", .regDate = "2026-12-01"});
    h.Part->NormalRows->SetTable(table);
    // RefillAll replaces the list's rows with the hand-made table; no server search is involved.
    h.Part->NormalRows->Fill(search::FillMode::RefillAll);
    TplMessageBoxScript boxes;

    h.Part->rlvNormalDblClick(); // nothing selected
    QVERIFY(h.Launcher->Opened.isEmpty());

    // Column 5 is just a cell of the second row; Return opens the row's link as a double-click
    // does.
    h.Part->rlvNormal->setCurrentIndex(h.Part->NormalRows->index(1, 5));
    QTest::keyClick(h.Part->rlvNormal, Qt::Key_Return);
    QCOMPARE(h.Launcher->Opened.back(), QStringLiteral("https://market3.example.kr/item/9"));
    // The row menu shows the go-to-link entry, and shows the cheat entry only for a row that has a
    // cheat number.
    h.Part->pumItemPopup();
    QVERIFY(h.Part->mnuGoLink->isVisible());
    QVERIFY(!h.Part->mnuCheatView->isVisible());

    h.Part->rlvNormal->setCurrentIndex(h.Part->NormalRows->index(0, 5));
    h.Part->rlvNormalDblClick();
    QCOMPARE(boxes.Calls.size(), std::size_t(1));
    QVERIFY(boxes.Calls[0].Text.startsWith(QStringLiteral("해당 장터는 사이트 특성상")));
    QCOMPARE(h.Launcher->Opened.back(), kFallbackMarketHome);

    h.Part->pumItemPopup();
    QVERIFY(h.Part->mnuCheatView->isVisible());
    QCOMPARE(h.Part->SelectedCheatNumber, QStringLiteral("0105551234"));
    h.Part->mnuCheatViewClick();
    QCOMPARE(h.Launcher->Opened.back(), CheatNumberLookupUrl(QStringLiteral("0105551234")));
    // A known state text is set so that its return after the copy notice can be checked.
    h.Part->SetStateText(QStringLiteral("2건이 검색되었습니다."));
    h.Part->mnuCopyLinkClick();
    QCOMPARE(QGuiApplication::clipboard()->text(), board);
    // Confirmed in the state field for a moment, then the text before it.
    QCOMPARE(h.Part->StateText(), kLinkCopiedText);
    // The notice's own duration plus 2 seconds gives it time to expire in a busy test run.
    QTRY_COMPARE_WITH_TIMEOUT(h.Part->StateText(), QStringLiteral("2건이 검색되었습니다."),
                              kLinkCopiedMs + 2000);
}

void SearchWindowTest::openingARowWithoutABrowserSaysSo() {
    SearchHarness h;
    auto table = std::make_shared<ResultTable>();
    test::AddRow(*table, {.url = "https://market3.example.kr/item/9"});
    h.Part->NormalRows->SetTable(table);
    h.Part->NormalRows->Fill(search::FillMode::RefillAll);
    h.Part->rlvNormal->setCurrentIndex(h.Part->NormalRows->index(0, 5));
    // NoBrowser makes both launcher calls fail, and the browser finds a desktop opener but no
    // browser program, so each way of opening ends in the same message.
    h.Launcher->NoBrowser = true;
    h.Browser->FindDesktopOpener = [] { return QStringLiteral("/usr/bin/xdg-open"); };
    h.Browser->FindBrowserProgram = [] { return QString(); };
    TplMessageBoxScript boxes;
    // Return, double-click and the menu action are the three ways a row is opened.
    const std::function<void()> ways[] = {
        [&] { QTest::keyClick(h.Part->rlvNormal, Qt::Key_Return); },
        [&] { h.Part->rlvNormalDblClick(); },
        [&] { h.Part->mnuGoLink->trigger(); },
    };
    for (const auto& open : ways) {
        const std::size_t before = boxes.Calls.size();
        open();
        QCOMPARE(boxes.Calls.size(), before + 1);
        QCOMPARE(boxes.Calls.back().Text,
                 QStringLiteral("기본 웹 브라우저가 설정되어 있지 않습니다.\r\r데스크톱 설정에서 "
                                "기본 웹 브라우저를 정하신 후 다시 이용해 주시기 바랍니다."));
        // No override cursor may be left behind after the failure.
        QVERIFY(!QApplication::overrideCursor());
    }
}
