#pragma once

#include <QString>

namespace pelorin::ui {
class TfrmplPelorin;
}

namespace pelorin::app {

// The whole program checked from outside (the hidden --search-probe KEYWORD
// option; the Windows build's test runs it under Wine). Once the window's
// first tick is over it searches keyword as the user does (keyword box,
// search button; the market-watch tip turned off), waits for the search to
// end (its messages answered with OK and printed as "message: " lines), prints the rows the result
// list shows on standard output, one a line as "row: " and the market,
// subject and price cells joined by tabs (UTF-8), then "rows: N", saves a
// picture of the window to picture when one is named, and ends the program
// (exit status 0; 1 when the search did not end within a minute).
void StartSearchProbe(ui::TfrmplPelorin& window, const QString& keyword, const QString& picture);

} // namespace pelorin::app
