#include "Managers/MenuBarManager.h"
#include "platform/NSApplication.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"
#include "x11/DockedTrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <optional>

namespace {

using namespace quorvane::testing::x11;

class MenuBarTrayTest : public quorvane::testing::QuorvaneTest {
protected:
    // Starts a tray and docks the program's icon in it; where the icon lies.
    std::optional<Rect> dockInTray() { return tray.dock(probe); }

    X11Probe probe;
    DockedTrayIcon tray;
};

TEST_F(MenuBarTrayTest, TheIconDocksInATrayAndItsMenuListsTheEntries) {
    const auto icon = dockInTray();
    ASSERT_TRUE(icon);

    QMenu* menu = MenuBarManager::shared().statusItem()->contextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            titles.push_back(action->text().toStdString());
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "Open Explorer", "Quick Start Guide", "New Workspace", "Save Workspace",
                          "Previous Workspace", "Next Workspace", "Recent Workspaces",
                          "Check for Updates…", "About Quorvane", "Quit"}));

    menu->popup(QPoint(icon->x - 300, icon->y + icon->height));
    const Rect menuRect{icon->x - 300, icon->y + icon->height, 200, 100};
    EXPECT_TRUE(
        waitUntil([&] { return menu->isVisible() && showsLightPixels(menuRect); }, 5s, &probe))
        << "the menu was not drawn";
    EXPECT_FALSE(saveScreenshot("tray-menu-x11").isNull());
    menu->hide();
}

// The menu shows only keys that act: beside "Quit" the quit key of the program's windows, which
// the open menu takes too (a real key press while a real right-click holds the menu open).
TEST_F(MenuBarTrayTest, TheQuitKeyTheMenuShowsQuitsWhileItIsOpen) {
    int quits = 0;
    platform::NSApplication::setTerminateHandler([&] { ++quits; });
    const auto icon = dockInTray();
    ASSERT_TRUE(icon);
    QMenu* menu = MenuBarManager::shared().statusItem()->contextMenu();
    ASSERT_NE(menu, nullptr);

    const QPoint middle(icon->x + icon->width / 2, icon->y + icon->height / 2);
    bool open = false;
    for (int attempt = 0; attempt < 5 && !open; ++attempt) {
        ASSERT_EQ(runCommand("xdotool", {"mousemove", QString::number(middle.x()),
                                         QString::number(middle.y()), "click", "3"})
                      .exitCode,
                  0);
        open = waitUntil([&] { return menu->isVisible(); }, 3s, &probe);
    }
    ASSERT_TRUE(open) << "a right-click on the icon opened no menu";
    QAction* quit = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Quit") {
            quit = action;
        }
    }
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut().toString(QKeySequence::NativeText), "Ctrl+Q");
    EXPECT_FALSE(saveScreenshot("tray-menu-quit-key-x11").isNull());

    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+q"}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }, 5s, &probe)) << "Ctrl+Q did not quit";
    EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); }, 5s, &probe));
}

} // namespace
