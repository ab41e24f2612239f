// Start-up's browser-adapter step with the program's own neighbours: browser detection says
// which browsers lack an adapter, and the adapter dialog is what it shows.

#include "Windows/BrowserExtensionDialog.h"
#include "Windows/BrowserExtensionDialogWindow.h"
#include "app/StartupNeighbours.h"
#include "support/FakeBrowsers.h"
#include "support/QuorvaneTest.h"

#include <QPushButton>

namespace {

using quorvane::testing::FakeBrowsers;

class BrowserAdapterStartupTest : public quorvane::testing::QuorvaneTest {};

TEST_F(BrowserAdapterStartupTest, DetectionChoosesTheBrowsersAndTheDialogEndsTheStep) {
    FakeBrowsers browsers(homePath().toStdString());
    browsers.report({browsers.installed("chrome"), browsers.installed("firefox", false, true),
                     browsers.installed("edge", false, true, false, true)});
    StartupNeighbours::setCurrent(nullptr);
    auto& neighbours = StartupNeighbours::current();
    EXPECT_EQ(neighbours.installedBrowsersWithoutExtension(), (std::vector<std::string>{"chrome"}))
        << "a switched-off adapter alone does not ask for the dialog";

    int dismissed = 0;
    neighbours.showBrowserExtensionDialog([&dismissed] { ++dismissed; });
    auto& window = BrowserExtensionDialogWindow::shared();
    ASSERT_TRUE(window.isActive());
    EXPECT_EQ(dismissed, 0);
    window.dialog()->continueButton()->click();
    EXPECT_EQ(dismissed, 1);
}

} // namespace
