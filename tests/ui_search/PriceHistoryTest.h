#pragma once

#include <QObject>

// The row menu's price-history dialog: what it says for each answer a
// server may give, and the item's prices from pelorind, opened from the
// menu and closed with Enter and Esc.
class PriceHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void dialogSaysWhyThereIsNoHistory_data();
    void dialogSaysWhyThereIsNoHistory();
    void rowMenuOpensTheItemsPrices();
};
