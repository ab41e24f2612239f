// The Explorer on a real X server with a window manager, on the program's own X11 backends: its
// hotkey pressed with xdotool over other programs' windows opens it on the workspaces tab, above
// them and above the program's own layer; a click into another program hides it again, and a
// loss of the focus that happened before it was opened again does not. Minimised with the
// window manager's button, the hotkey brings it back.

#include "support/X11ScreenCapture.h"
#include "x11/ExplorerX11Fixture.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "platform/LayerHostWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;

class ExplorerX11Test : public ExplorerX11Fixture {
protected:
    // The place among the windows the window manager stacks (_NET_CLIENT_LIST_STACKING).
    int stackIndex(uint32_t window) {
        const std::vector<uint32_t> stacking = probe.stackingList();
        const auto it = std::find(stacking.begin(), stacking.end(), window);
        return it == stacking.end() ? -1 : static_cast<int>(it - stacking.begin());
    }
};

// Stops the window manager (SIGSTOP) for as long as it lives: the extreme of a window manager
// that takes its time on a busy machine. It runs on again at the end, whatever happens.
class StoppedWindowManager {
public:
    explicit StoppedWindowManager(int32_t pid)
        : pid_(pid) {
        stopped_ = ::kill(pid_, SIGSTOP) == 0;
    }
    ~StoppedWindowManager() { resume(); }
    StoppedWindowManager(const StoppedWindowManager&) = delete;
    StoppedWindowManager& operator=(const StoppedWindowManager&) = delete;

    bool stopped() const { return stopped_; }
    void resume() {
        if (stopped_) {
            ::kill(pid_, SIGCONT);
            stopped_ = false;
        }
    }

private:
    int32_t pid_;
    bool stopped_ = false;
};

TEST_F(ExplorerX11Test, ItsHotkeyOpensItAboveOtherProgramsAndAClickElsewhereHidesIt) {
    TestClient first({"--title", "First program", "--geometry", "700x500+80+80"});
    TestClient second({"--title", "Second program", "--geometry", "500x400+1300+600"});
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    const uint32_t window = explorerWindow();
    ExplorerViewModel::shared().setSelectedTab(SidebarItem::permissions());

    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitFor([&] { return explorer().isVisible() && probe.isViewable(window); }));
    EXPECT_EQ(ExplorerViewModel::shared().selectedTab(), SidebarItem::workspaces());
    // Above both programs, in the window manager's layer for windows above the rest.
    ASSERT_TRUE(waitFor([&] {
        return stackIndex(window) > stackIndex(first.window()) &&
               stackIndex(window) > stackIndex(second.window());
    }));
    const std::vector<std::string> states = probe.netWmState(window);
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end());
    // Centred on the screen at its size.
    const std::optional<Rect> client = probe.clientRect(window);
    ASSERT_TRUE(client);
    const Rect screen = screenRect();
    EXPECT_TRUE(nearlyEqual(
        *client, Rect{(screen.width - 1024) / 2, (screen.height - 620) / 2, 1024, 620}, 40))
        << *client;
    // Faded in, as the X server has it, before the picture is taken.
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return probe.opacity(window) == 1.0; }));
    EXPECT_FALSE(saveScreenshot("x11-explorer-shown").isNull());

    // A click into the second program, away from the Explorer.
    probe.movePointer(1500, 900);
    probe.pressLeftButton();
    probe.releaseLeftButton();
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible() && !probe.isViewable(window); }));
    // With the Explorer's blur on, the backdrop under it covers the screen and takes the click.
    EXPECT_TRUE(log().contains("[Explorer] Hiding: click outside app") ||
                log().contains("[Explorer] Hiding: app lost focus") ||
                log().contains("[Explorer] Hiding: clicked blur window"));

    // The hotkey opens it again.
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitFor([&] { return explorer().isVisible() && probe.isViewable(window); }));
}

// The program's desktop layer, which dims the desktop, is a window no window manager manages:
// the program stacks it, in front of the other programs' windows. The Explorer, opened over it,
// stands in front of it and is seen undimmed.
TEST_F(ExplorerX11Test, ItStandsInFrontOfTheProgramsLayer) {
    TestClient other({"--title", "Other program", "--geometry", "600x400+200+150"});
    ASSERT_TRUE(other.start());
    // Half dimmed.
    BackgroundLayerController& background = BackgroundLayerController::shared();
    background.dimStepper.setCurrentStep(50);
    background.window->requestFullRedraw(true);
    advance(0.1);
    // In front of the other program's window, as when the program is activated.
    background.window->orderFrontRegardless();
    const auto layer = static_cast<uint32_t>(background.window->hostWindow().winId());
    ASSERT_TRUE(waitFor([&] {
        return probe.isViewable(layer) && probe.isInFront(layer, probe.topLevel(other.window()));
    }));

    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    // The real stacking order of the root window's children: the Explorer's frame in front of
    // the layer.
    const uint32_t frame = probe.topLevel(explorerWindow());
    ASSERT_NE(frame, 0u);
    EXPECT_TRUE(waitFor([&] { return probe.isInFront(frame, layer); }))
        << "the Explorer is behind the program's layer";
    // What the Explorer paints in a still spot of its sidebar is as bright on the screen as in
    // the window itself: nothing of the program's dimming lies over it. The screen is taken
    // again until the compositor has painted the Explorer's latest frame.
    const std::optional<Rect> client = probe.clientRect(explorerWindow());
    ASSERT_TRUE(client);
    const QPoint inside(40, client->height - 40);
    int onScreen = -1;
    int painted = -1;
    ScreenWatch screen("x11-explorer-over-layer");
    const bool same = waitFor(
        [&] {
            if (!screen.take()) {
                return false;
            }
            const QImage own = explorer().window()->grab().toImage();
            if (own.isNull()) {
                return false;
            }
            onScreen =
                qGray(screen.picture().pixel(client->x + inside.x(), client->y + inside.y()));
            painted = qGray(own.pixel(inside));
            return std::abs(onScreen - painted) <= 12;
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(same) << "on the screen " << onScreen << ", painted " << painted;
}

// After a click into another program hid the Explorer and its hotkey opened it again, Qt tells
// the focus the hidden Explorer lost only a moment later, while the window manager may not yet
// have given the focus to the Explorer opened again: that loss belongs to before the new show
// and leaves it open. Here the window manager is stopped for the while, the extreme of a busy
// one. A focus lost after that still hides it.
TEST_F(ExplorerX11Test, AFocusLossFromBeforeItWasOpenedAgainLeavesItOpen) {
    TestClient other({"--title", "Other program", "--geometry", "500x400+1300+600"});
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    // The Explorer itself holds the focus, as Qt has read it: the program may still count as
    // active from a window of an earlier test, and a focus that reached the Explorer only after
    // the hide below would be a focus taken after the new show.
    QWindow* const explorerHandle = explorer().window()->windowHandle();
    ASSERT_TRUE(waitFor([&] {
        return QGuiApplication::focusWindow() == explorerHandle &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    }));
    const std::optional<int32_t> windowManager = probe.windowManagerPid();
    ASSERT_TRUE(windowManager);

    {
        StoppedWindowManager stopped(*windowManager);
        ASSERT_TRUE(stopped.stopped());
        // Hidden while it has the focus, and opened again in the same turn, before Qt has read
        // of the focus the hide took.
        explorer().hide();
        explorer().toggleVisibility(std::nullopt);
        ASSERT_TRUE(explorer().isVisible());
        ASSERT_TRUE(waitFor([] {
            return QGuiApplication::applicationState() != Qt::ApplicationActive;
        })) << "Qt tells the focus lost";
        runUntilIdle();
        EXPECT_TRUE(explorer().isVisible());
        EXPECT_FALSE(log().contains("[Explorer] Hiding: app lost focus"));
    }
    // The window manager, running again, puts the Explorer on screen and gives it the focus.
    ASSERT_TRUE(waitFor([&] {
        return probe.isViewable(explorerWindow()) && probe.activeWindow() == explorerWindow() &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    }));
    EXPECT_TRUE(explorer().isVisible());
    EXPECT_FALSE(log().contains("[Explorer] Hiding: app lost focus"));

    // Another program given the focus (as a window manager's keyboard shortcut does) takes it
    // from the Explorer shown now: that hides it.
    ASSERT_EQ(runCommand("xdotool", {"windowactivate", QString::number(other.window())}).exitCode,
              0);
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }));
    EXPECT_TRUE(log().contains("[Explorer] Hiding: app lost focus"));
}

// The Explorer's frame has the window manager's minimise button, as every window of ours has:
// once a person minimised it with it, the hotkey brings it back on screen, with its backdrop.
TEST_F(ExplorerX11Test, ItsHotkeyBringsItBackOnceAPersonMinimisedIt) {
    TestClient other({"--title", "Other program", "--geometry", "500x400+1300+600"});
    ASSERT_TRUE(other.start());
    const uint32_t window = explorerWindow();
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    // Qt has read the focus the Explorer took, and the program has stacked its windows for it:
    // a person's press on the button comes that late.
    QWindow* const explorerHandle = explorer().window()->windowHandle();
    ASSERT_TRUE(waitFor([&] {
        return QGuiApplication::focusWindow() == explorerHandle &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    }));
    runUntilIdle();

    // As the button does: the client asks the window manager to iconify it (WM_CHANGE_STATE).
    ASSERT_EQ(runCommand("xdotool", {"windowminimize", QString::number(window)}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return probe.wmState(window) == 3u && !probe.isViewable(window); }));
    ASSERT_TRUE(waitFor([] { return !explorer().isVisible(); }))
        << "Qt has it visible " << explorer().window()->isVisible() << ", minimised "
        << explorer().window()->isMinimized() << ", WM_STATE " << probe.wmState(window).value_or(0);

    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    EXPECT_TRUE(waitFor([&] {
        return explorer().isVisible() && probe.wmState(window) == 1u && probe.isViewable(window);
    })) << "WM_STATE "
        << probe.wmState(window).value_or(0) << ", viewable " << probe.isViewable(window);
    EXPECT_TRUE(waitUntilShown());
    EXPECT_FALSE(saveScreenshot("x11-explorer-back-after-minimised").isNull());
}

} // namespace
