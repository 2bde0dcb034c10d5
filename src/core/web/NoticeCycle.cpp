/*
 * Yields one label top per Next call, moving through the phases until the text has left the pane.
 */
#include "core/web/NoticeCycle.h"

#include <algorithm>

namespace pelorin::web {

namespace {
constexpr int kRestingTop = 4;
}

TplNoticeCycle::TplNoticeCycle(int paneHeight, int textHeight, int stepPixels)
    : Position(paneHeight + 1), TextHeight(std::max(textHeight, 0)), Step(std::max(stepPixels, 1)) {
}

bool TplNoticeCycle::Next(int& top) {
    if (State == ScrollingIn && Position <= kRestingTop)
        State = Resting;
    if (State == Resting && Rested >= kNoticeRestSteps)
        State = ScrollingOut;
    if (State == ScrollingOut && Position + TextHeight < 0)
        State = Done;
    switch (State) {
    case ScrollingIn:
    case ScrollingOut:
        top = Position;
        Position -= Step;
        return true;
    case Resting:
        top = Position;
        ++Rested;
        return true;
    case Done:
        break;
    }
    return false;
}

} // namespace pelorin::web
