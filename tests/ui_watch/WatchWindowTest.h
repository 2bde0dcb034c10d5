/*
 * Declares the Qt Test slots for the market watch tests. QtTest runs each private slot as one
 * test, in the order declared here. A slot ending in _data fills the row table for the test slot
 * with the same name minus the suffix. That test then runs once per row, so each _data slot must
 * stay paired with its test.
 */
#pragma once

#include <QObject>

// The market watch in the main window against pelorind with its feeder:
// switching on, registering, scanning and the popup in WatchWindowTest.cpp;
// the tree of groups and entries in WatchTreeTest.cpp; item clusters in
// WatchClusterTest.cpp.
class WatchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void loginWithoutWatchesGivesTwoNodesAndCannotSwitchOn();
    void memberSessionLoadsTheTreeAndSwitchesWatchOn();
    void registeredWatchRaisesCountsAndAPopupForFedListings();
    void addingIsRefusedWhereNothingCanBeWatched();
    void overlappingTicksNeverCountARowTwice();
    // The rows added here are each run through reservedAndTakenGroupNames in turn; renaming either
    // slot alone breaks the pairing.
    void reservedAndTakenGroupNames_data();
    void reservedAndTakenGroupNames();
    void groupsAreAddedMovedAndDeletedOnTheServer();
    void rowMenuOffersTheWatchOnTheSearchPageWithARow();
    void escapeEndsANameEditWithoutAWord_data();
    void escapeEndsANameEditWithoutAWord();
    void treeMenuOpensAgainAfterACancel_data();
    void treeMenuOpensAgainAfterACancel();
    void entriesLoadIntoTheirGroupsAndSelectionFiltersTheList();
    void cutGroupReplyKeepsOnlyTheGroupsBefore();
    void keywordHistorySurvivesTreeSelections_data();
    void keywordHistorySurvivesTreeSelections();
    void badOrLostScanRepliesRaiseNoPopupAndScanningGoesOn();
    void refusedRegistrationLeavesNoEntry();
    void tipDialogStoresItsChoiceAndRegisters();
    void maintenanceMessageWaitsForTheTipDialog();
    void popupSlidesUpAtTheCornerAndHidesOnAClick();
    void listsFitTheDefaultWindow();
    void tabOnTheSearchPageNeverReachesTheTree();
    void popupLineOfACluster();
    void popupShowsTheClusterLinesWholeBelowItsText_data();
    void popupShowsTheClusterLinesWholeBelowItsText();
    void popupAndListShowTheClusterOfNewRows();
    void alertSettingsGoToTheServerFromTheTreeMenu();
    void alertSettingsDialogOpensOnTheStoredSettings();
};
