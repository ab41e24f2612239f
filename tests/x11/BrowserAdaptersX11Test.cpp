// The adapter dialog and the Explorer's Browser Adapters tab on a real X server, as a person
// sees them: browsers in every adapter state, each screen centred and faded in, then a
// screenshot of the whole screen.

#include "Components/BrowserExtensionWidget.h"
#include "Windows/BrowserAdaptersTabView.h"
#include "Windows/BrowserExtensionDialog.h"
#include "Windows/BrowserExtensionDialogWindow.h"
#include "Windows/ExplorerView.h"
#include "Windows/ExplorerWindow.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/FakeBrowsers.h"
#include "support/QuorvaneTest.h"
#include "support/X11TestSupport.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace quorvane::testing::x11;
using quorvane::testing::FakeBrowsers;

class BrowserAdaptersX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.hasWindowManager());
        // The model's main screen is the X screen, so the windows centre where a person sees
        // them centred.
        platform::sim::SimulatedDesktop::shared().setDisplays({platform::sim::SimDisplay{
            1, platform::CGRect(0, 0, 1920, 1080), platform::CGRect(0, 0, 1920, 1080)}});
        browsers = std::make_unique<FakeBrowsers>(homePath().toStdString());
        // One browser in each state: not installed, disabled, not connected, connected,
        // installed (not running).
        browsers->report({browsers->installed("chrome", true),
                          browsers->installed("opera", false, true, false, true),
                          browsers->installed("edge", true, true),
                          browsers->installed("firefox", true, true, true),
                          browsers->installed("brave", false, true)});
    }
    void TearDown() override {
        platform::SharedInstances::resetAll();
        browsers.reset();
        QuorvaneTest::TearDown();
    }

    // Runs the program's queue and Qt's events until `done` holds.
    bool waitFor(const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                runUntilIdle();
                return done();
            },
            5s, &probe);
    }

    // Shown, faded in as the X server has it, with everything painted.
    bool settledOnScreen(uint32_t window) {
        advance(1.0);
        return waitFor([&] { return probe.isViewable(window) && probe.opacity(window) == 1.0; });
    }

    X11Probe probe;
    std::unique_ptr<FakeBrowsers> browsers;
};

TEST_F(BrowserAdaptersX11Test, TheAdapterDialogShowsBothSectionsCentredOnTheScreen) {
    BrowserExtensionDialogWindow& dialogWindow = BrowserExtensionDialogWindow::shared();
    const auto window = static_cast<uint32_t>(dialogWindow.window()->winId());
    int dismissed = 0;
    dialogWindow.show([&dismissed] { ++dismissed; });
    ASSERT_TRUE(settledOnScreen(window));
    const std::optional<Rect> client = probe.clientRect(window);
    ASSERT_TRUE(client);
    EXPECT_TRUE(nearlyEqual(*client, Rect{(1920 - 600) / 2, (1080 - 620) / 2, 600, 620}, 40))
        << *client;
    BrowserExtensionDialog& dialog = *dialogWindow.dialog();
    EXPECT_EQ(dialog.sectionRows("ACTION REQUIRED").size(), 2u);
    EXPECT_EQ(dialog.sectionRows("ALREADY INSTALLED").size(), 3u);
    // The rows that need action come first, wholly shown without scrolling.
    for (BrowserExtensionRow* row : dialog.sectionRows("ACTION REQUIRED")) {
        EXPECT_EQ(row->visibleRegion().boundingRect(), row->rect()) << row->browser().id();
    }
    QApplication::processEvents();
    EXPECT_FALSE(saveScreenshot("x11-adapter-dialog").empty());

    dialog.continueButton()->click();
    EXPECT_EQ(dismissed, 1);
    ASSERT_TRUE(waitFor([&] { return !probe.isViewable(window); }));
}

TEST_F(BrowserAdaptersX11Test, TheBrowserAdaptersTabListsEveryInstalledBrowser) {
    ExplorerWindow::connectToPresenter();
    ExplorerWindow& explorer = ExplorerWindow::shared();
    explorer.toggleVisibility(SidebarItem::browserAdapters());
    const auto window = static_cast<uint32_t>(explorer.window()->winId());
    ASSERT_TRUE(settledOnScreen(window));
    auto* tab = qobject_cast<BrowserAdaptersTabView*>(explorer.view()->detailScreen());
    ASSERT_NE(tab, nullptr);
    ASSERT_FALSE(tab->isShowingEmptyState());
    const auto rows = tab->statusList()->rows();
    ASSERT_EQ(rows.size(), 5u);
    // Those that need action come first (not installed, disabled, not connected), wholly shown
    // without scrolling.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->visibleRegion().boundingRect(), rows[i]->rect())
            << rows[i]->browser().id();
    }
    QApplication::processEvents();
    EXPECT_FALSE(saveScreenshot("x11-explorer-browser-adapters").empty());
}

} // namespace
