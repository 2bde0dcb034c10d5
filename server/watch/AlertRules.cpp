#include "server/watch/AlertRules.h"

namespace pelorind::watch {
namespace {

// value lowered by percent, in whole won.
std::int64_t Less(std::int64_t value, int percent) {
    return value - value * percent / 100;
}

} // namespace

AlertKind DecideAlert(const AlertSettings& settings, ItemAlertState& state, std::int64_t price) {
    if (!state.known) {
        state = {true, price, price, true};
        return AlertKind::First;
    }
    const int p = settings.priceDropPercent;
    if (p <= 0 || price <= 0) {
        return AlertKind::None;
    }
    if (state.baseline <= 0) {
        // The first price the item shows is the one drops are measured from.
        state.baseline = state.lastAlerted = price;
        return AlertKind::None;
    }
    const std::int64_t line = Less(state.baseline, p);
    if (!state.armed && price > line + state.baseline * p / 200) {
        state.armed = true;
    }
    if ((state.armed && price <= line) || price <= Less(state.lastAlerted, p)) {
        state.armed = false;
        state.lastAlerted = price;
        return AlertKind::PriceDrop;
    }
    return AlertKind::None;
}

} // namespace pelorind::watch
