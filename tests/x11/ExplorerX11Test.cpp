// The Explorer on a real X server with a window manager: its hotkey pressed with xdotool over
// other programs' windows opens it on the workspaces tab, above them; a click into another
// program hides it again.

#include "support/QuorvaneTest.h"
#include "support/X11TestSupport.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/HotkeyManager.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/ExplorerWindow.h"
#include "platform/GlobalHotKey.h"
#include "platform/Input.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11Input.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;

class ExplorerX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ASSERT_TRUE(probe.hasWindowManager());
        // The X screen is 1920 x 1080; the model's main screen is the same, so the Explorer
        // centres where a person sees it centred.
        platform::sim::SimulatedDesktop::shared().setDisplays({platform::sim::SimDisplay{
            1, platform::CGRect(0, 0, 1920, 1080), platform::CGRect(0, 0, 1920, 1080)}});
        hotkeys = std::make_unique<platform::x11::X11HotKeys>();
        ASSERT_TRUE(hotkeys->isConnected());
        platform::GlobalHotKey::setBackend(hotkeys.get());
        std::string whyNot;
        input = platform::x11::makeX11Input(&whyNot);
        ASSERT_TRUE(input) << whyNot;
        platform::Input::setBackend(input.get());
        // As in the program: the global tap decides every press, and one it passes on to
        // another program makes this one resign.
        ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
        ExplorerWindow::connectToPresenter();
        HotkeyManager::shared();
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::registerHotkeys);
        runUntilIdle();
        ASSERT_TRUE(HotkeyManager::shared().isRegistered());
    }
    void TearDown() override {
        platform::SharedInstances::resetAll();
        platform::Input::setBackend(nullptr);
        input.reset();
        hotkeys.reset();
        QuorvaneTest::TearDown();
    }

    // Takes in the hotkeys' X events and runs the program's queue until `done` holds.
    bool waitFor(const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                hotkeys->processEvents();
                runUntilIdle();
                return done();
            },
            5s, &probe);
    }

    int stackIndex(uint32_t window) {
        const std::vector<uint32_t> stacking = probe.stackingList();
        const auto it = std::find(stacking.begin(), stacking.end(), window);
        return it == stacking.end() ? -1 : static_cast<int>(it - stacking.begin());
    }

    X11Probe probe;
    std::unique_ptr<platform::x11::X11HotKeys> hotkeys;
    std::unique_ptr<platform::InputBackend> input;
};

TEST_F(ExplorerX11Test, ItsHotkeyOpensItAboveOtherProgramsAndAClickElsewhereHidesIt) {
    TestClient first({"--title", "First program", "--geometry", "700x500+80+80"});
    TestClient second({"--title", "Second program", "--geometry", "500x400+1300+600"});
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    ExplorerWindow& explorer = ExplorerWindow::shared();
    const auto window = static_cast<uint32_t>(explorer.window()->winId());
    ExplorerViewModel::shared().setSelectedTab(SidebarItem::permissions());

    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return explorer.isVisible() && probe.isViewable(window); }));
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
    EXPECT_TRUE(nearlyEqual(*client, Rect{(1920 - 1024) / 2, (1080 - 620) / 2, 1024, 620}, 40))
        << *client;
    // Faded in, as the X server has it, before the picture is taken.
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return probe.opacity(window) == 1.0; }));
    EXPECT_FALSE(saveScreenshot("x11-explorer-shown").empty());

    // A click into the second program, away from the Explorer.
    probe.movePointer(1500, 900);
    probe.pressLeftButton();
    probe.releaseLeftButton();
    ASSERT_TRUE(waitFor([&] { return !explorer.isVisible() && !probe.isViewable(window); }));
    // With the Explorer's blur on, the backdrop under it covers the screen and takes the click.
    EXPECT_TRUE(log().contains("[Explorer] Hiding: click outside app") ||
                log().contains("[Explorer] Hiding: app lost focus") ||
                log().contains("[Explorer] Hiding: clicked blur window"));

    // The hotkey opens it again.
    ASSERT_EQ(runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+e"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return explorer.isVisible() && probe.isViewable(window); }));
}

} // namespace
