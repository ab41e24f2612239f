// Global hotkeys on a real X server: a key pressed with xdotool runs the bound action, whatever
// the state of Caps Lock and Num Lock, and a combination another client holds is refused cleanly.

#include "support/X11TestSupport.h"

#include "Managers/CommandTargets.h"
#include "Managers/HotkeyManager.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/GlobalHotKey.h"
#include "platform/ManualClock.h"
#include "platform/SharedInstances.h"
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11HotKeys.h"
#include "support/QuorvaneTest.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvane::testing::x11;
using platform::ModifierFlags;
using platform::x11::X11HotKeys;
using quorvane::testing::currentWorkspaceID;
using quorvane::testing::QuorvaneTest;
using quorvane::testing::RecordingExplorer;
using quorvane::testing::saveWorkspaces;

namespace {

class X11HotKeysTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        x11_ = platform::x11::X11Backends::install(platform::x11::X11Backends::kHotKeys);
        ASSERT_TRUE(x11_ && x11_->hotKeys())
            << (x11_ ? x11_->missingReason(platform::x11::X11Backends::kHotKeys) : "");
        backend = x11_->hotKeys();
        explorer = RecordingExplorer::connect();
        // Two saved workspaces, the first one current: the next-workspace hotkey moves on.
        workspaceIDs = saveWorkspaces({"First", "Second"});
        ASSERT_TRUE(qvncore::WorkspaceManager::openSavedWorkspace(workspaceIDs[0]));
    }
    bool movedToNext() const { return currentWorkspaceID() == workspaceIDs[1]; }
    void TearDown() override {
        // The registrations go before the connection they were made on.
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    void startHotkeys() {
        HotkeyManager::shared();
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::registerHotkeys);
        runUntilIdle();
        ASSERT_TRUE(HotkeyManager::shared().isRegistered());
    }

    // Presses the keys on the X server and waits, bounded, until `done` holds.
    bool pressAndWait(const std::vector<QString>& keys, const std::function<bool()>& done) {
        QStringList arguments = {"key", "--clearmodifiers"};
        for (const auto& key : keys) {
            arguments << key;
        }
        if (runCommand("xdotool", arguments).exitCode != 0) {
            return false;
        }
        return waitUntil([&] {
            backend->processEvents();
            runUntilIdle();
            return done();
        });
    }

    std::unique_ptr<platform::x11::X11Backends> x11_;
    X11HotKeys* backend = nullptr;
    std::shared_ptr<RecordingExplorer> explorer;
    std::vector<std::string> workspaceIDs;
};

TEST_F(X11HotKeysTest, ARealKeyPressRunsTheBoundAction) {
    startHotkeys();
    ASSERT_TRUE(pressAndWait({"ctrl+alt+e"}, [&] { return explorer->toggles.size() == 1; }));
    EXPECT_EQ(explorer->toggles[0], SidebarItem::workspaces());
    ASSERT_TRUE(pressAndWait({"ctrl+alt+Right"}, [&] { return movedToNext(); }));
}

// A held hotkey repeats through the X server's auto-repeat of the held key. One press, one
// action: the repeats arrive and are passed over.
TEST_F(X11HotKeysTest, AHeldHotkeyActsOnce) {
    startHotkeys();
    ASSERT_EQ(runCommand("xdotool", {"keydown", "ctrl+alt+e"}).exitCode, 0);
    const bool repeated = waitUntil([&] {
        backend->processEvents();
        runUntilIdle();
        return backend->repeatsPassedOver() >= 2;
    });
    ASSERT_EQ(runCommand("xdotool", {"keyup", "ctrl+alt+e"}).exitCode, 0);
    EXPECT_TRUE(repeated) << "the held key repeats";
    // Another hotkey last: once it has acted, every press before it has arrived.
    ASSERT_TRUE(pressAndWait({"ctrl+alt+Right"}, [&] { return movedToNext(); }));
    EXPECT_EQ(explorer->toggles.size(), 1u);
}

TEST_F(X11HotKeysTest, CapsLockAndNumLockDoNotStopAHotkey) {
    startHotkeys();
    // Each lock is switched on for one press, then off again.
    ASSERT_TRUE(pressAndWait({"Caps_Lock", "ctrl+alt+e", "Caps_Lock"},
                             [&] { return explorer->toggles.size() == 1; }));
    ASSERT_TRUE(pressAndWait({"Num_Lock", "ctrl+alt+e", "Num_Lock"},
                             [&] { return explorer->toggles.size() == 2; }));
}

TEST_F(X11HotKeysTest, OtherModifiersOrAnotherKeyDoNotFireIt) {
    startHotkeys();
    // The next-workspace press comes last, so once it has arrived the others have too.
    ASSERT_TRUE(pressAndWait({"ctrl+shift+alt+e", "alt+e", "ctrl+alt+w", "ctrl+alt+Right"},
                             [&] { return movedToNext(); }));
    EXPECT_TRUE(explorer->toggles.empty());
}

TEST_F(X11HotKeysTest, ACombinationAnotherClientHoldsIsRefusedCleanly) {
    X11HotKeys otherClient;
    ASSERT_TRUE(otherClient.isConnected());
    int otherPresses = 0;
    const auto held = otherClient.install(14, ModifierFlags::control | ModifierFlags::option,
                                          [&] { ++otherPresses; });
    ASSERT_NE(held.id, 0u);

    startHotkeys();
    bool logged = false;
    for (const auto& line : log().texts()) {
        logged |= line.starts_with("HotkeyManager: Ctrl+Alt+E could not be registered: another "
                                   "program holds it");
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(HotkeyManager::shared().registeredHotkeys().size(), 9u);

    // The other client keeps its grab, and our other hotkeys work.
    ASSERT_TRUE(pressAndWait({"ctrl+alt+e", "ctrl+alt+Right"}, [&] {
        otherClient.processEvents();
        return otherPresses == 1 && movedToNext();
    }));
    EXPECT_TRUE(explorer->toggles.empty());

    // Once the other client lets go, a re-registration takes the combination.
    otherClient.uninstall(held.id);
    HotkeyManager::shared().unregisterAll();
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::registerHotkeys);
    runUntilIdle();
    const auto& again = HotkeyManager::shared().registeredHotkeys();
    ASSERT_EQ(again.size(), 9u);
    ASSERT_TRUE(std::all_of(again.begin(), again.end(),
                            [](const auto& hotkey) { return hotkey->isInstalled(); }));
    ASSERT_TRUE(pressAndWait({"ctrl+alt+e"}, [&] { return explorer->toggles.size() == 1; }));
}

TEST_F(X11HotKeysTest, UnregisteringReleasesTheGrab) {
    startHotkeys();
    HotkeyManager::shared().suspend();
    X11HotKeys otherClient;
    const auto taken =
        otherClient.install(14, ModifierFlags::control | ModifierFlags::option, [] {});
    EXPECT_NE(taken.id, 0u) << taken.refusal;
}

TEST_F(X11HotKeysTest, AnUninstalledCombinationIsFreeForAnotherClientAtOnce) {
    // Two clients hand the combination to each other with nothing in between: each one's
    // release must have reached the server before the other asks for it, or the other is
    // refused. Several rounds, since a release still in flight loses only now and then.
    X11HotKeys otherClient;
    ASSERT_TRUE(otherClient.isConnected());
    const auto combination = ModifierFlags::control | ModifierFlags::option;
    for (int round = 0; round < 20; ++round) {
        const auto theirs = otherClient.install(14, combination, [] {});
        ASSERT_NE(theirs.id, 0u) << "round " << round << ": " << theirs.refusal;
        otherClient.uninstall(theirs.id);
        const auto ours = backend->install(14, combination, [] {});
        ASSERT_NE(ours.id, 0u) << "round " << round << ": " << ours.refusal;
        backend->uninstall(ours.id);
    }
}

} // namespace
