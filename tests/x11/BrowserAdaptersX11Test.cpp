// The adapter dialog and the Explorer's Browser Adapters tab on a real X server, as a person
// sees them: browsers in every adapter state, each screen centred and faded in, then a
// screenshot of the whole screen.

#include "support/FakeBrowsers.h"
#include "support/X11ScreenCapture.h"
#include "x11/ExplorerX11Fixture.h"

#include "Components/BrowserExtensionWidget.h"
#include "Windows/BrowserAdaptersTabView.h"
#include "Windows/BrowserExtensionDialog.h"
#include "Windows/BrowserExtensionDialogWindow.h"
#include "Windows/ExplorerView.h"
#include "Windows/ExplorerWindow.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace quorvane::testing::x11;
using quorvane::testing::FakeBrowsers;

class BrowserAdaptersX11Test : public ExplorerX11Fixture {
protected:
    // Before the Explorer's preload, which asks for them and keeps the answer for a while.
    void beforeProgramStarts() override {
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
        ExplorerX11Fixture::TearDown();
        browsers.reset();
    }

    // Shown, faded in as the X server has it, with everything painted.
    bool settledOnScreen(uint32_t window) {
        advance(1.0);
        return waitFor([&] { return probe.isViewable(window) && probe.opacity(window) == 1.0; });
    }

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
    const Rect screen = screenRect();
    EXPECT_TRUE(nearlyEqual(
        *client, Rect{(screen.width - 600) / 2, (screen.height - 620) / 2, 600, 620}, 40))
        << *client;
    BrowserExtensionDialog& dialog = *dialogWindow.dialog();
    EXPECT_EQ(dialog.sectionRows("ACTION REQUIRED").size(), 2u);
    EXPECT_EQ(dialog.sectionRows("ALREADY INSTALLED").size(), 3u);
    // The rows that need action come first, wholly shown without scrolling.
    for (BrowserExtensionRow* row : dialog.sectionRows("ACTION REQUIRED")) {
        EXPECT_EQ(row->visibleRegion().boundingRect(), row->rect()) << row->browser().id();
    }
    QApplication::processEvents();
    EXPECT_FALSE(saveScreenshot("x11-adapter-dialog").isNull());

    dialog.continueButton()->click();
    EXPECT_EQ(dismissed, 1);
    ASSERT_TRUE(waitFor([&] { return !probe.isViewable(window); }));
}

TEST_F(BrowserAdaptersX11Test, TheBrowserAdaptersTabListsEveryInstalledBrowser) {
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
    EXPECT_FALSE(saveScreenshot("x11-explorer-browser-adapters").isNull());
}

} // namespace
