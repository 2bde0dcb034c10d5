// The search conditions around the keyword: categories, the detail list and
// combos, the price edits, the info toggle, putting a search back into them,
// and the keyboard focus moving through them.

#include "SearchHarness.h"
#include "SearchWindowTest.h"
#include "core/common/SettingsTable.h"
#include "ui/search/DetailControls.h"

#include <QCheckBox>
#include <QToolButton>

using namespace pelorin;
using namespace pelorin::ui;
using pelorin::test::SearchHarness;

// Searches with dealing at index 2 and the price box ticked, clears all conditions, then
// double-clicks the result tabs and expects those choices and the keyword back.
void SearchWindowTest::doubleClickPutsTheConditionsBack() {
    SearchHarness h;
    h.Part->DetailCombos[search::DC_DEALING]->setCurrentIndex(2);
    h.Part->rcbPrice->setChecked(true);
    h.Search(QStringLiteral("아이폰"));
    QVERIFY(h.WaitForEnd(0));
    // Once the search has ended, the detail label sums up the chosen conditions, and dealing index
    // 2 shows there as a text starting with 택배.
    QVERIFY(h.Part->rlbDetailSearch->text().startsWith(QStringLiteral("택배")));
    h.Part->ClearSearchConditions();
    QCOMPARE(h.Part->DetailCombos[search::DC_DEALING]->currentIndex(), 0);
    // Clearing also empties the keyword history, so the keyword restored below does not come from
    // the history entries.
    QVERIFY(h.Part->History().Entries().empty());

    h.Part->rtcNormalDblClick();
    QCOMPARE(h.Part->DetailCombos[search::DC_DEALING]->currentIndex(), 2);
    QVERIFY(h.Part->rcbPrice->isChecked());
    QCOMPARE(h.Part->rcbKeyword->currentText(), QStringLiteral("아이폰"));
    // The choices were stored with the search.
    QCOMPARE(settings::IntegerSetting({"DealingKind", 0}).Read(), 2);
}

void SearchWindowTest::categoriesFillBothCombos() {
    SearchHarness h;
    QVERIFY(h.Part->LoadCategories());
    QComboBox* top = h.Part->rcbC1;
    QComboBox* sub = h.Part->rcbC2;
    // A second first-level entry is needed for the switch to index 1 below; index 0 is the one
    // chosen at the start.
    QVERIFY(top->count() > 1);
    QCOMPARE(top->currentIndex(), 0);
    QVERIFY(sub->count() > 0);
    // The first child's data is kept to show that the second combo is refilled rather than left as
    // it was.
    const QVariant firstChild = sub->itemData(0);
    // Choosing another first-level category refills the second.
    top->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it itself to run the refill.
    emit top->activated(1);
    QVERIFY(sub->count() > 0);
    QVERIFY(sub->itemData(0) != firstChild);
    // The collected search info carries the item data of both combos, so the search sends
    // first-level entry 1 and its first child.
    const TplSearchInfo info = h.Part->CollectSearchInfo(0);
    QCOMPARE(QString::fromStdString(info.Category1ID), top->itemData(1).toString());
    QCOMPARE(QString::fromStdString(info.Category2ID), sub->itemData(0).toString());

    // Loaded once: no server is needed while the combos are filled.
    Session().ServerAddress.clear();
    QVERIFY(h.Part->LoadCategories());
    // A session start asks again; a failure without a code stops the search.
    h.Part->ResetCategories();
    TplMessageBoxScript boxes;
    h.Search(QStringLiteral("아이폰"));
    QCOMPARE(boxes.Calls.size(), std::size_t(1));
    QCOMPARE(boxes.Calls[0].Text, QStringLiteral("카테고리를 불러오는데 실패하였습니다."));
    QVERIFY(h.Part->rtcNormal->FirstIsPlaceholder());
}

void SearchWindowTest::detailListStandsInForItsCombo() {
    SearchHarness h;
    h.Part->rbbDetailSearchClick();
    QVERIFY(h.Window->rpnSearch->isVisible());
    QVERIFY(h.Part->DetailPanelShown());
    TplDetailCombo* term = h.Part->DetailCombos[search::DC_TERM];
    TplDetailList* list = h.Part->rlbList;
    // showPopup opens no Qt drop-down here: the shared list rlbList is laid over the combo, and
    // the combo hides.
    term->showPopup();
    QVERIFY(list->isVisible());
    QVERIFY(!term->isVisible());
    // The list is sized to its rows: 4 rows of DETAIL_ROW_HEIGHT plus 4 pixels for the term combo,
    // and 3 rows plus 4 for the dealing combo below.
    QCOMPARE(list->height(), 4 * DETAIL_ROW_HEIGHT + 4);
    QCOMPARE(list->width(), term->width());
    // The combo's top-left corner, mapped into window coordinates, is where the list must stand,
    // so it covers the combo exactly at the same width.
    QCOMPARE(list->pos(), term->mapTo(h.Window.get(), QPoint(0, 0)));

    // Another combo takes the list over and the first comes back.
    TplDetailCombo* dealing = h.Part->DetailCombos[search::DC_DEALING];
    dealing->showPopup();
    QVERIFY(term->isVisible());
    QCOMPARE(list->Combo(), dealing);
    QCOMPARE(list->height(), 3 * DETAIL_ROW_HEIGHT + 4);

    // The y offset passes 2 pixels and two rows and lands 5 pixels into the third row, so the
    // click picks index 2 and closes the list.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, 2 + 2 * DETAIL_ROW_HEIGHT + 5));
    QCOMPARE(dealing->currentIndex(), 2);
    QVERIFY(!list->isVisible());
    QVERIFY(dealing->isVisible());
    // Right after a click, entering the combo opens the list only above 0.
    QVERIFY(list->WantsListOnEntry(dealing));
    dealing->setCurrentIndex(0);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, 5)); // hidden: nothing
    dealing->showPopup();
    // This time the list is open, so the click at y 5 picks row 0, and with index 0 the combo no
    // longer asks for the list on entry.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, 5));
    QVERIFY(!list->WantsListOnEntry(dealing));

    h.Part->rbbDetailSearch1Click();
    QVERIFY(!h.Window->rpnSearch->isVisible());
}

void SearchWindowTest::priceEditsGroupThousands_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // sent is the PriceFrom value the search would carry: the digits alone, without grouping
    // commas.
    QTest::addColumn<std::string>("sent");
    QTest::newRow("seven digits") << "1234567"
                                  << "1,234,567" << std::string("1234567");
    // Eleven digits are typed but only nine are kept, grouped in threes as 123,456,789.
    QTest::newRow("cut to nine") << "12345678901"
                                 << "123,456,789" << std::string("123456789");
    QTest::newRow("letters refused") << "12ab3"
                                     << "123" << std::string("123");
}

void SearchWindowTest::priceEditsGroupThousands() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(std::string, sent);
    SearchHarness h;
    // The edit is cleared first so the typed keys make up the whole text. keyClicks sends each
    // character as a key press, so the edit's filtering and grouping run as they would for a user.
    h.Part->rnePrice1->clear();
    QTest::keyClicks(h.Part->rnePrice1, typed);
    QCOMPARE(h.Part->rnePrice1->text(), shown);
    QCOMPARE(h.Part->CollectSearchInfo(0).PriceFrom, sent);
}

void SearchWindowTest::searchInfoToggleIsStored() {
    SearchHarness h;
    // The info panel starts open at 56 pixels, and the toggle works on maximumHeight, which is 0
    // while the panel is collapsed.
    QCOMPARE(h.Part->rpnSearchInfo->height(), 56);
    h.Part->rbtSearchInfoClick();
    QCOMPARE(h.Part->rpnSearchInfo->maximumHeight(), 0);
    QCOMPARE(h.Part->rbtSearchInfo->toolTip(), QStringLiteral("검색조건 보이기"));
    // The choice is written to the setting on each click: 0 for collapsed and 1 for shown.
    QCOMPARE(settings::ShowSearchInfo.Read(), 0);
    {
        TplMainChrome next; // a new window starts collapsed
        const TplSearchPart part(next);
        QCOMPARE(part.rbtSearchInfo->text(), QStringLiteral("↓"));
        QCOMPARE(part.rpnSearchInfo->maximumHeight(), 0);
    }
    h.Part->rbtSearchInfoClick();
    QCOMPARE(h.Part->rpnSearchInfo->maximumHeight(), 56);
    QCOMPARE(settings::ShowSearchInfo.Read(), 1);
    // The interest page collapses it and disables the toggle.
    h.Window->SwitchPage(PageInterest);
    QCOMPARE(h.Part->rpnSearchInfo->maximumHeight(), 0);
    QVERIFY(!h.Part->rbtSearchInfo->isEnabled());
    h.Window->SwitchPage(PageNormal);
    QVERIFY(h.Part->rbtSearchInfo->isEnabled());
}

void SearchWindowTest::keyboardFocusIsVisible() {
    SearchHarness h;
    h.Part->rbbDetailSearchClick();
    // Focus only takes hold in an active window, so the test waits for activation before it uses
    // setFocus and the Tab key.
    QVERIFY(QTest::qWaitForWindowActive(h.Window.get()));
    // The captions above the detail combos are no stops of the Tab key.
    for (QToolButton* caption : h.Part->DetailCaptions)
        QCOMPARE(caption->focusPolicy(), Qt::NoFocus);
    h.Part->DetailCombos[search::DC_DEALING]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), h.Part->DetailCombos[search::DC_SELLER]);

    // Buttons and drop-downs look different while the keyboard is on them.
    QWidget* widgets[] = {h.Part->rbbSearch,
                          h.Window->rbbLogin,
                          h.Part->rcbSearch,
                          h.Part->rcbC1,
                          h.Part->DetailCombos[search::DC_ITEM],
                          h.Window->rbbNormal,
                          h.Part->rbbCloseAllTab,
                          h.Part->rtcNormal};
    for (QWidget* w : widgets) {
        // Each round starts the same way. The detail list is hidden, since entering a detail combo
        // can open it over the combo, and the focus is parked on the re-search edit so that w
        // starts without it.
        h.Part->rlbList->HideList();
        h.Part->retReSearch->setFocus();
        const QImage before = w->grab().toImage();
        w->setFocus();
        QVERIFY(w->hasFocus());
        // The grab with focus must differ from the grab without it in at least one pixel; the
        // object name in the message tells which widget failed.
        QVERIFY2(w->grab().toImage() != before, qPrintable(w->objectName()));
    }
}

void SearchWindowTest::logoutUnticksAssignedMarkets() {
    SearchHarness h;
    Session().LoggedIn = true;
    Session().MemberID = "77";
    h.Part->rcbAssignedMarket->setChecked(true);
    h.Window->Logout();
    QVERIFY(!h.Part->rcbAssignedMarket->isChecked());
    // The search info follows the box, so after the logout the search no longer asks for assigned
    // markets only.
    QCOMPARE(h.Part->CollectSearchInfo(0).AssignedOnly, std::string("0"));
}

void SearchWindowTest::keywordRowPassesTheFocusToTheKeywordBox() {
    SearchHarness h;
    QVERIFY(QTest::qWaitForWindowActive(h.Window.get()));
    h.Part->rlvNormal->setFocus();
    // The first tick focuses the keyword row; typing must reach the box.
    h.Window->rpnKeyword->setFocus();
    QVERIFY(h.Part->rcbKeyword->hasFocus());
}

void SearchWindowTest::tabLeavesTheListAndReachesEveryAction() {
    SearchHarness h;
    QVERIFY(QTest::qWaitForWindowActive(h.Window.get()));
    h.Search(QStringLiteral("노트북"));
    QVERIFY(h.WaitForEnd(0));
    QVERIFY(h.Rows() > 1);
    // Tab and Shift+Tab leave the list from any cell; the arrows move in it.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        h.Part->rlvNormal->setFocus();
        // The current cell is in column 4, inside the row rather than at its first cell. Shift+Tab
        // is sent as Key_Backtab with Shift, as Qt reports it.
        h.Part->rlvNormal->setCurrentIndex(h.Part->NormalRows->index(0, 4));
        QTest::keyClick(h.Part->rlvNormal, key,
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY2(!h.Part->rlvNormal->hasFocus(), key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
    }
    // From the keyword box, Tab comes to every action of the page.
    QSet<QWidget*> reached;
    h.Part->rcbKeyword->setFocus();
    // Sixty Tab presses are sent, and each widget reached goes into a set, which keeps it once
    // however often the focus returns to it.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    const TplMainChrome& w = *h.Window;
    QWidget* const actions[] = {h.Part->rbbSearch, h.Part->rbbDetailSearch,
                                h.Part->rtcNormal, h.Part->rbbCloseAllTab,
                                h.Part->rlvNormal, w.rbbNormal,
                                w.rbbAlarm,        w.rbbInterest,
                                w.rbbCheat,        w.rbbDonationItem};
    for (QWidget* action : actions)
        QVERIFY2(reached.contains(action), qPrintable(action->objectName() + action->toolTip()));
    // A page button shows that it has the keyboard, and Space presses it.
    w.rbbCheat->setFocus();
    QVERIFY(w.rbbCheat->hasFocus());
    // Space presses the focused page button; its search then runs in the tab in front, whose
    // caption begins with 더치트.
    QTest::keyClick(w.rbbCheat, Qt::Key_Space);
    QVERIFY(h.WaitForEnd(h.Part->rtcNormal->currentIndex()));
    QCOMPARE(h.Part->rtcNormal->Caption(h.Part->rtcNormal->currentIndex()).left(3),
             QStringLiteral("더치트"));
}

void SearchWindowTest::detailButtonsKeepTheFocusInSight() {
    SearchHarness h;
    QVERIFY(QTest::qWaitForWindowActive(h.Window.get()));
    h.Part->rbbDetailSearch->setFocus();
    // Space opens the panel and the focus moves to the visible rbbDetailSearch1. Space there
    // closes the panel and the focus goes back, so the keyboard is never left on a hidden button.
    QTest::keyClick(h.Part->rbbDetailSearch, Qt::Key_Space);
    QVERIFY(h.Part->DetailPanelShown());
    QCOMPARE(QApplication::focusWidget(), h.Part->rbbDetailSearch1);
    QVERIFY(h.Part->rbbDetailSearch1->isVisible());
    QTest::keyClick(h.Part->rbbDetailSearch1, Qt::Key_Space);
    QVERIFY(!h.Part->DetailPanelShown());
    QCOMPARE(QApplication::focusWidget(), h.Part->rbbDetailSearch);
}

void SearchWindowTest::ctrlKeysSwitchResultTabs() {
    SearchHarness h;
    QVERIFY(QTest::qWaitForWindowActive(h.Window.get()));
    // A new search puts its tab at index 0, so each wait is on tab 0; three searches leave three
    // tabs.
    for (const char* keyword : {"노트북", "모니터", "냉장고"}) {
        h.Search(QString::fromUtf8(keyword));
        QVERIFY(h.WaitForEnd(0));
    }
    QCOMPARE(h.Tabs(), 3);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;
        int to;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Each case starts on tab from and expects tab to. The wraps cases show that the two ends
    // join, with 2 going on to 0 and 0 going back to 2.
    const Case cases[] = {
        {"Ctrl+Tab", Qt::Key_Tab, ctrl, 1, 2},
        {"Ctrl+Tab wraps", Qt::Key_Tab, ctrl, 2, 0},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, ctrlShift, 1, 0},
        {"Ctrl+Shift+Tab wraps", Qt::Key_Backtab, ctrlShift, 0, 2},
        {"Ctrl+PgDn", Qt::Key_PageDown, ctrl, 0, 1},
        {"Ctrl+PgUp", Qt::Key_PageUp, ctrl, 1, 0},
    };
    // Every case is tried once with the list focused and again with the keyword box focused, so
    // the shortcuts are shown to work from both.
    for (const Case& c : cases)
        for (QWidget* from : {static_cast<QWidget*>(h.Part->rlvNormal),
                              static_cast<QWidget*>(h.Part->rcbKeyword)}) {
            h.Part->rtcNormal->setCurrentIndex(c.from);
            from->setFocus();
            QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
            QVERIFY2(h.Part->rtcNormal->currentIndex() == c.to,
                     qPrintable(QString::fromUtf8(c.name) + " from " + from->objectName()));
            // The list shows the rows of the tab in front.
            QCOMPARE(h.Part->NormalRows->rowCount(),
                     int(h.Part->rtcNormal->Job(c.to)->Results.Count()));
        }
    // Ctrl+W closes the tab in front.
    h.Part->rtcNormal->setCurrentIndex(1);
    QTest::keyClick(h.Part->rlvNormal, Qt::Key_W, ctrl);
    QCOMPARE(h.Tabs(), 2);
}
