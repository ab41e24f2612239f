// The Browser Adapters tab's model: its 3-second poll, the core's connection callback with its
// hop to the main thread, and start/stop run more than once.

#include "ExplorerTabs/BrowserExtensionsTabViewModel.h"
#include "Managers/BrowserDetection.h"
#include "qvncore/BrowserDetector.h"
#include "support/FakeBrowsers.h"
#include "support/QuorvaneTest.h"

#include <QSignalSpy>

#include <thread>

namespace quorvane::testing {
namespace {

// The model and the detection are shared objects, while the fake browsers belong to one test.
// `report` sets what the next detection finds, so tests change it between steps to see whether the
// model looked again or used the cache.
class BrowserExtensionsTabViewModelTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // The fake browsers live in the test's home folder, so the base class has to set that up
        // first; TearDown goes the other way round.
        browsers_ = std::make_unique<FakeBrowsers>(homePath().toStdString());
    }
    void TearDown() override {
        browsers_.reset();
        QuorvaneTest::TearDown();
    }

    // The ids in the order the model lists them, which the comparisons rely on.
    static std::vector<std::string> shown() {
        std::vector<std::string> keys;
        for (const auto& browser : BrowserExtensionsTabViewModel::shared().allBrowsers()) {
            keys.push_back(browser.id());
        }
        return keys;
    }

    FakeBrowsers& browsers() { return *browsers_; }

private:
    std::unique_ptr<FakeBrowsers> browsers_;
};

TEST_F(BrowserExtensionsTabViewModelTest, StartShowsTheCachedDetectionAndEachTickAFreshOne) {
    auto& model = BrowserExtensionsTabViewModel::shared();
    browsers().report({browsers().installed("chrome")});
    // Fills the cache with Chrome alone. The report after it adds Firefox, so a start that
    // detected afresh would show two browsers.
    BrowserDetection::shared().detectInstalledBrowsers();
    browsers().report({browsers().installed("chrome"), browsers().installed("firefox")});

    model.start();
    EXPECT_EQ(shown(), (std::vector<std::string>{"chrome"})) << "the cache is kept at start";
    EXPECT_TRUE(model.isPolling());
    // 2.9 is just short of the 3-second tick; the 0.1 below completes it, and `runUntilIdle` lets
    // the work it started finish.
    advance(2.9);
    EXPECT_EQ(shown().size(), 1u);
    advance(0.1);
    runUntilIdle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"chrome", "firefox"}));

    browsers().report({});
    advance(3.0);
    runUntilIdle();
    EXPECT_TRUE(shown().empty()) << "every tick drops the cache";

    model.stop();
    EXPECT_FALSE(model.isPolling());
    browsers().report({browsers().installed("edge")});
    // Long enough for two ticks, had the polling gone on.
    advance(6.0);
    runUntilIdle();
    EXPECT_TRUE(shown().empty()) << "stopped: no more ticks";
}

TEST_F(BrowserExtensionsTabViewModelTest, AConnectionChangeReloadsOnTheMainThread) {
    auto& model = BrowserExtensionsTabViewModel::shared();
    browsers().report({browsers().installed("chrome", true, true, false)});
    model.start();
    ASSERT_TRUE(model.connectionCallbackRegistered());
    ASSERT_EQ(model.allBrowsers().size(), 1u);
    EXPECT_FALSE(model.allBrowsers()[0].isConnected);

    // Created after `start`, so the first load is not counted.
    QSignalSpy changed(&model, &BrowserExtensionsTabViewModel::allBrowsersChanged);
    browsers().report({browsers().installed("chrome", true, true, true)});
    std::thread core([] { qvncore::BrowserDetector::notifyConnectionChanged("chrome", true); });
    // Joined before the check, so the callback has fully run on its thread and only the queued hop
    // to the main thread is left.
    core.join();
    EXPECT_EQ(changed.count(), 0) << "nothing is touched on the core's thread";
    runUntilIdle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.allBrowsers()[0].isConnected) << "without waiting for the next tick";
}

// An id of 0 stands for "not registered". A second start must keep the first id: a new one would
// leave the old registration behind with nothing to remove it by.
TEST_F(BrowserExtensionsTabViewModelTest, StartTwiceRegistersOnceAndStopTwiceUnregistersOnce) {
    auto& model = BrowserExtensionsTabViewModel::shared();
    model.start();
    const unsigned long first = model.connectionCallbackId();
    EXPECT_NE(first, 0u);
    model.start();
    EXPECT_EQ(model.connectionCallbackId(), first);
    EXPECT_TRUE(model.isPolling());

    model.stop();
    model.stop();
    EXPECT_FALSE(model.connectionCallbackRegistered());
    EXPECT_EQ(model.connectionCallbackId(), 0u);
    QSignalSpy changed(&model, &BrowserExtensionsTabViewModel::allBrowsersChanged);
    browsers().report({browsers().installed("opera")});
    // Reported on the test's own thread this time; a registration left over from the double start
    // would still bring a change here.
    qvncore::BrowserDetector::notifyConnectionChanged("opera", true);
    runUntilIdle();
    EXPECT_EQ(changed.count(), 0) << "an unregistered model hears nothing";

    model.start();
    EXPECT_TRUE(model.connectionCallbackRegistered());
    // The id differs from the first, so an id kept from before the stop does not name the new
    // registration.
    EXPECT_NE(model.connectionCallbackId(), first) << "coming back registers anew";
}

} // namespace
} // namespace quorvane::testing
