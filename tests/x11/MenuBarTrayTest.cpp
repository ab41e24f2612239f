#include "Managers/MenuBarManager.h"
#include "platform/NSApplication.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace quorvane::testing::x11;

class MenuBarTrayTest : public quorvane::testing::QuorvaneTest {
protected:
    // Starts a tray and docks the program's icon in it; where the icon lies.
    std::optional<Rect> dockInTray();

    X11Probe probe;
    std::unique_ptr<ClientProgram> trayer;
};

// Whether the screen shows something light within `rect`: the white tray symbol, or the menu's
// light rows, once they are painted.
bool showsLightPixels(const Rect& rect) {
    const QImage image = grabScreen(rect);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)).lightness() > 200) {
                return true;
            }
        }
    }
    return false;
}

// The windows under `window`, depth first.
void collectDescendants(X11Probe& probe, uint32_t window, std::vector<uint32_t>& out) {
    for (uint32_t child : probe.children(window)) {
        out.push_back(child);
        collectDescendants(probe, child, out);
    }
}

std::optional<Rect> MenuBarTrayTest::dockInTray() {
    trayer = std::make_unique<ClientProgram>(
        "trayer", QStringList{"--edge", "top", "--align", "right", "--widthtype", "request",
                              "--height", "32", "--SetDockType", "true", "--tint", "0x203040",
                              "--transparent", "true", "--alpha", "0"});
    if (!trayer->start()) {
        ADD_FAILURE() << "trayer did not start";
        return std::nullopt;
    }
    if (!waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s, &probe)) {
        ADD_FAILURE() << "trayer did not take the tray selection";
        return std::nullopt;
    }

    MenuBarManager::shared().show();
    if (!MenuBarManager::shared().hasStatusItem()) {
        ADD_FAILURE() << "no tray item";
        return std::nullopt;
    }

    // Docked: one of our windows sits inside trayer's window.
    const auto ownPID = static_cast<int32_t>(QCoreApplication::applicationPid());
    std::optional<Rect> icon;
    auto docked = [&] {
        for (uint32_t client : probe.clientList()) {
            if (probe.netWmPid(client) != static_cast<int32_t>(trayer->pid())) {
                continue;
            }
            std::vector<uint32_t> inside;
            collectDescendants(probe, client, inside);
            for (uint32_t window : inside) {
                if (probe.netWmPid(window) == ownPID && probe.isViewable(window)) {
                    icon = probe.clientRect(window);
                    return icon.has_value();
                }
            }
        }
        return false;
    };
    if (!waitUntil(docked, 10s, &probe)) {
        ADD_FAILURE() << "the tray icon did not dock";
        return std::nullopt;
    }
    // Each check reads the screen; a loaded machine takes a while to draw and to answer. The
    // place is read again each time: trayer grows and moves to its edge after an icon docks,
    // and the icon moves with it.
    EXPECT_TRUE(waitUntil([&] { return docked() && showsLightPixels(*icon); }, 20s, &probe))
        << "the tray icon was not drawn";
    return icon;
}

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
