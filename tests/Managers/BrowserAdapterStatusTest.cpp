// The adapter status of a browser and the status list's order, as tables.

#include "Managers/BrowserAdapterStatus.h"

#include <gtest/gtest.h>

namespace {

// The parameters are not in the order of BrowserInfo's fields: here the adapter comes before
// running, in the struct after it. Swapping two flags would still compile.
BrowserInfo info(BrowserType type, bool installed, bool hasAdapter, bool running, bool connected,
                 bool disabled) {
    return {type, installed, "/usr/bin/x", running, hasAdapter, connected, disabled, {}};
}

// The rows follow the order of the rules: browser or adapter missing, disabled, connected,
// running, and otherwise just installed. The third row has every flag set and is disabled, so that
// rule beats connected; the fourth is connected although it is not marked as running.
TEST(BrowserAdapterStatusTest, TheFirstRuleThatHoldsDecides) {
    struct Case {
        BrowserInfo browser;
        BrowserAdapterStatus status;
        const char* text;
    };
    const auto chrome = BrowserType::chrome;
    const std::vector<Case> cases = {
        {info(chrome, false, true, true, true, false), BrowserAdapterStatus::notInstalled,
         "Adapter not installed"},
        {info(chrome, true, false, true, true, true), BrowserAdapterStatus::notInstalled,
         "Adapter not installed"},
        {info(chrome, true, true, true, true, true), BrowserAdapterStatus::disabled,
         "Adapter disabled"},
        {info(chrome, true, true, false, true, false), BrowserAdapterStatus::connected,
         "Adapter connected"},
        {info(chrome, true, true, true, false, false), BrowserAdapterStatus::notConnected,
         "Adapter not connected"},
        {info(chrome, true, true, false, false, false), BrowserAdapterStatus::installed,
         "Adapter installed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(browserAdapterStatus(c.browser), c.status) << c.text;
        EXPECT_EQ(statusText(browserAdapterStatus(c.browser)), c.text);
    }
}

// Brave and Chrome both count as not installed and are sorted by name. Firefox, which is disabled,
// comes before Edge, which is not connected, although the name alone would put Edge first.
TEST(BrowserAdapterStatusTest, BrowsersNeedingActionComeFirstThenByName) {
    const std::vector<BrowserInfo> browsers = {
        info(BrowserType::safari, true, true, false, false, false), // installed
        info(BrowserType::opera, true, true, false, true, false),   // connected
        info(BrowserType::edge, true, true, true, false, false),    // not connected
        info(BrowserType::chrome, true, false, false, false, false),
        info(BrowserType::firefox, true, true, false, false, true), // disabled
        info(BrowserType::brave, false, false, false, false, false),
    };
    std::vector<BrowserType> order;
    for (const auto& browser : sortedBrowsers(browsers)) {
        order.push_back(browser.type);
    }
    EXPECT_EQ(order, (std::vector<BrowserType>{BrowserType::brave, BrowserType::chrome,
                                               BrowserType::firefox, BrowserType::edge,
                                               BrowserType::opera, BrowserType::safari}));

    std::vector<BrowserInfo> allMissing;
    // Every type gets the same status here, so only the name can decide the order. A new browser
    // type has to be added to the expected list below.
    for (auto type : browser_type::allCases()) {
        allMissing.push_back(info(type, true, false, false, false, false));
    }
    // The vector is used again, so the first order has to go.
    order.clear();
    for (const auto& browser : sortedBrowsers(allMissing)) {
        order.push_back(browser.type);
    }
    EXPECT_EQ(order, (std::vector<BrowserType>{BrowserType::brave, BrowserType::chrome,
                                               BrowserType::edge, BrowserType::firefox,
                                               BrowserType::opera, BrowserType::safari}));
}

} // namespace
