// When a watch speaks again of an item it has alerted on: price drops past
// the threshold, one alert per crossing, none for a price trembling at the
// line.
#include "server/watch/AlertRules.h"

#include "server/watch/ClusterAlerts.h"

#include <gtest/gtest.h>

namespace pelorind::watch {
namespace {

struct Sequence {
    const char* name;
    AlertSettings settings;
    // 0 stands for an unknown price.
    std::vector<std::int64_t> prices; // the item's price at each matching listing
    std::vector<AlertKind> expected;
};

TEST(AlertRules, PriceSequences) {
    using enum AlertKind;
    // The first field is the every-listing flag, the second the price-drop percent.
    const AlertSettings once{false, 0};
    const AlertSettings fivePercent{false, 5};
    const Sequence cases[] = {
        {"reposts at one price alert once", once, {100'000, 100'000, 100'000}, {First, None, None}},
        {"no threshold, no price-drop alert", once, {100'000, 50'000}, {First, None}},
        {"a 10 % drop under a 5 % threshold", fivePercent, {100'000, 90'000}, {First, PriceDrop}},
        {"a 4 % drop is not enough", fivePercent, {100'000, 96'000}, {First, None}},
        {"exactly at the line", fivePercent, {100'000, 95'000}, {First, PriceDrop}},
        {"trembling at the line raises one",
         fivePercent,
         {100'000, 94'000, 96'000, 94'000, 95'500, 94'500},
         {First, PriceDrop, None, None, None, None}},
        {"one per crossing",
         fivePercent,
         {100'000, 94'000, 99'000, 94'000, 99'000, 94'000},
         {First, PriceDrop, None, PriceDrop, None, PriceDrop}},
        {"a further fall by the threshold",
         fivePercent,
         {100'000, 94'000, 90'000, 89'000},
         {First, PriceDrop, None, PriceDrop}},
        {"a price rise is no alert", fivePercent, {100'000, 120'000}, {First, None}},
        {"unknown prices change nothing",
         fivePercent,
         {100'000, 0, 0, 90'000},
         {First, None, None, PriceDrop}},
        {"first price unknown: drops count from the first known one",
         fivePercent,
         {0, 100'000, 90'000},
         {First, None, PriceDrop}},
    };
    for (const auto& c : cases) {
        // A fresh state per case, fed with every price in order, since each decision depends on
        // the ones before.
        ItemAlertState state;
        ASSERT_EQ(c.prices.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.prices.size(); ++i) {
            EXPECT_EQ(DecideAlert(c.settings, state, c.prices[i]), c.expected[i])
                << c.name << ", price " << i << " (" << c.prices[i] << ")";
        }
    }
}

TEST(AlertRules, RequestFields) {
    // Fields are watch id, a 0 or 1 flag and a percent from 0 to 90; a zero, non-numeric or
    // oversized id, a trailing space, or a wrong field count is rejected.
    const struct {
        std::vector<std::string> fields;
        bool ok;
        AlertSettings settings;
    } cases[] = {
        {{"12", "0", "5"}, true, {false, 5}},   {{"12", "1", "0"}, true, {true, 0}},
        {{"12", "0", "90"}, true, {false, 90}}, {{"12", "0", "91"}, false, {}},
        {{"12", "2", "5"}, false, {}},          {{"12", "0", "-5"}, false, {}},
        {{"0", "0", "5"}, false, {}},           {{"x", "0", "5"}, false, {}},
        {{"12", "0", "5 "}, false, {}},         {{"12", "0"}, false, {}},
        {{"12", "0", "5", "1"}, false, {}},     {{"99999999999", "0", "5"}, false, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseAlertRequest(c.fields);
        ASSERT_EQ(parsed.has_value(), c.ok) << ::testing::PrintToString(c.fields);
        if (parsed) {
            EXPECT_EQ(parsed->watchId, 12);
            EXPECT_EQ(parsed->settings, c.settings);
        }
    }
}

} // namespace
} // namespace pelorind::watch
