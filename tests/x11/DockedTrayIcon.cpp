#include "x11/DockedTrayIcon.h"

#include "Managers/MenuBarManager.h"
#include "support/X11ScreenCapture.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::testing::x11 {

namespace {

// The windows under `window`, depth first.
void collectDescendants(X11Probe& probe, uint32_t window, std::vector<uint32_t>& out) {
    for (uint32_t child : probe.children(window)) {
        out.push_back(child);
        collectDescendants(probe, child, out);
    }
}

} // namespace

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

std::optional<Rect> DockedTrayIcon::dock(X11Probe& probe) {
    trayer_ = std::make_unique<ClientProgram>(
        "trayer", QStringList{"--edge", "top", "--align", "right", "--widthtype", "request",
                              "--height", "32", "--SetDockType", "true", "--tint", "0x203040",
                              "--transparent", "true", "--alpha", "0"});
    if (!trayer_->start()) {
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
            if (probe.netWmPid(client) != static_cast<int32_t>(trayer_->pid())) {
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

} // namespace quorvane::testing::x11
