#pragma once

#include <cstdint>

namespace pelorind::watch {

// How often a watch speaks of one item (a cluster of listings). By default
// once, for the first listing of the item it matches; every-listing brings
// back one alert per listing; a price-drop threshold adds an alert when the
// item's price falls that far.
struct AlertSettings {
    bool everyListing = false;
    int priceDropPercent = 0; // 0: no price-drop alerts; at most kMaxPriceDropPercent
    friend bool operator==(const AlertSettings&, const AlertSettings&) = default;
};
inline constexpr int kMaxPriceDropPercent = 90;

// What a watch remembers of one item.
struct ItemAlertState {
    bool known = false;           // the watch has alerted on the item
    std::int64_t baseline = 0;    // the item's price at that first alert
    std::int64_t lastAlerted = 0; // the price of the latest alert
    bool armed = true;            // a drop below the line raises an alert
    friend bool operator==(const ItemAlertState&, const ItemAlertState&) = default;
};

enum class AlertKind { None, First, PriceDrop };

// Decides on one matching listing of an item (for a watch that does not
// alert on every listing) whose price is now `price` (0
// when unknown) and updates the state. The line is the baseline lowered by
// the threshold: crossing it downwards raises one alert, and the price must
// climb back over the line by half the threshold before the next crossing
// counts, so a price trembling at the line raises nothing more. A further
// fall by the threshold below the last alerted price raises one too.
AlertKind DecideAlert(const AlertSettings& settings, ItemAlertState& state, std::int64_t price);

} // namespace pelorind::watch
