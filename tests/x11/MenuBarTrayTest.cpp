#include "Managers/MenuBarManager.h"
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

namespace {

using namespace quorvane::testing::x11;

class MenuBarTrayTest : public quorvane::testing::QuorvaneTest {};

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

TEST_F(MenuBarTrayTest, TheIconDocksInATrayAndItsMenuListsTheEntries) {
    X11Probe probe;
    ClientProgram trayer("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                    "--height", "32", "--SetDockType", "true", "--tint", "0x203040",
                                    "--transparent", "true", "--alpha", "0"});
    ASSERT_TRUE(trayer.start());
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s, &probe))
        << "trayer did not take the tray selection";

    MenuBarManager::shared().show();
    ASSERT_TRUE(MenuBarManager::shared().hasStatusItem());

    // Docked: one of our windows sits inside trayer's window.
    const auto ownPID = static_cast<int32_t>(QCoreApplication::applicationPid());
    std::optional<Rect> icon;
    auto docked = [&] {
        for (uint32_t client : probe.clientList()) {
            if (probe.netWmPid(client) != static_cast<int32_t>(trayer.pid())) {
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
    ASSERT_TRUE(waitUntil(docked, 10s, &probe)) << "the tray icon did not dock";
    // Each check reads the screen; a loaded machine takes a while to draw and to answer. The
    // place is read again each time: trayer grows and moves to its edge after an icon docks,
    // and the icon moves with it.
    EXPECT_TRUE(waitUntil([&] { return docked() && showsLightPixels(*icon); }, 20s, &probe))
        << "the tray icon was not drawn";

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

} // namespace
