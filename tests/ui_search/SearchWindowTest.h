#pragma once

#include <QObject>

// The search part in the main window against pelorind on loopback: the
// keyword, the runs and their tabs, and opening rows in SearchWindowTest.cpp;
// the conditions around the keyword in SearchConditionsTest.cpp.
class SearchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void keywordValidation_data();
    void keywordValidation();
    void keywordIsNormalisedBeforeTheSearch();
    void searchRunsIntoATabPageByPage();
    void keywordHistoryIsSavedAtExit();
    void ampersandsShowAsWritten();
    void researchWithinATab();
    void sameKeywordAsksToRefreshOrOpensAnotherTab();
    void runningKeywordIsRefused();
    void closingTabsBringsThePlaceholderBack();
    void closingARunningTabStopsItQuietly();
    void sortingLiveResultsByPrice();
    void eachTabKeepsItsOwnSort();
    void fillingTheListLetsTheWindowPaintAfterTheLock();
    void specialSearchesAndTheirPages();
    void doubleClickPutsTheConditionsBack();
    void categoriesFillBothCombos();
    void maintenanceEndsTheRunWithItsMessage_data();
    void maintenanceEndsTheRunWithItsMessage();
    void detailListStandsInForItsCombo();
    void priceEditsGroupThousands_data();
    void priceEditsGroupThousands();
    void searchInfoToggleIsStored();
    void openingRowsAndTheRowMenu();
    void openingARowWithoutABrowserSaysSo();
    void keyboardFocusIsVisible();
    void tabLeavesTheListAndReachesEveryAction();
    void detailButtonsKeepTheFocusInSight();
    void ctrlKeysSwitchResultTabs();
    void logoutUnticksAssignedMarkets();
    void keywordRowPassesTheFocusToTheKeywordBox();
};
