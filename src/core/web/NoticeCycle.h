#pragma once

namespace pelorin::web {

// Ticker timing: one step of kNoticeStepPixels every kNoticeStepDelayMs;
// the notice rests for kNoticeRestSteps steps (about 4.5 seconds).
inline constexpr int kNoticeStepPixels = 1;
inline constexpr int kNoticeStepDelayMs = 45;
inline constexpr int kNoticeRestSteps = 100;
// Colours in 0x00BBGGRR: light grey 242,242,242 and orange-red 211,47,5.
inline constexpr unsigned kNoticeBackground = 15921906;
inline constexpr unsigned kNoticeTextColor = 339923;

// The label tops of one notice's pass through the pane: scrolling in from
// one pixel below the pane up to the resting top, resting, then scrolling
// out until the text is above the pane.
class TplNoticeCycle {
public:
    enum Phase { ScrollingIn = 0, Resting = 1, ScrollingOut = 2, Done = 3 };

    TplNoticeCycle(int paneHeight, int textHeight, int stepPixels = kNoticeStepPixels);

    // The label's top for the next step; false once the pass has ended.
    bool Next(int& top);
    Phase CurrentPhase() const { return State; }

private:
    int Position;
    int TextHeight;
    int Step;
    int Rested = 0;
    Phase State = ScrollingIn;
};

} // namespace pelorin::web
