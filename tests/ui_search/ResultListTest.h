/*
 * Declares the Qt Test slots for the result list's model and view. Each private slot is one test
 * case, and a slot ending in _data feeds rows of inputs to the slot of the same name without that
 * suffix.
 */
#pragma once

#include <QObject>

// The result list's model and view without a server.
class ResultListTest : public QObject {
    Q_OBJECT
private slots:
    void priceSortPutsUnpricedRowsLastBothWays();
    void textColumnsSortWithoutLetterCase();
    void cheatIconsAndHint_data();
    void cheatIconsAndHint();
    void appendPageInsertsOnlyTheNewRows();
    void sortKeepsTheSelectedRow();
    void sortArrowPointsUpForAscending_data();
    void sortArrowPointsUpForAscending();
    void firstClickOnTheStartingColumnSortsAscending();
    void refillClearsTheArrowAndAddedRowsTakeTheirPlaces();
    void appendedRowsLandAsAFullSortPutsThem_data();
    void appendedRowsLandAsAFullSortPutsThem();
};
