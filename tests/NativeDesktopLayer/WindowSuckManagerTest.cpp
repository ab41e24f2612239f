/*
 * Checks how loose windows are pulled into arrangement panels, on a simulated desktop. A creation
 * post naming a window places that one window, while arrangement and rebuild posts, or a creation
 * post without a usable number, start a pass over the loose windows. Both run later from the
 * queue, so tests post first, call runUntilIdle, and only then look at the live frames and the
 * panel model. A recorder on the workspace notification centre counts the posts, which shows
 * whether a pass rebuilt the panels once, more often or not at all.
 */
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/QvnNotifications.h"

#include "PlacementTest.h"

#include <functional>
#include <limits>

namespace quorvane::placement {
namespace {

namespace notifications = qvnshared::notifications;

constexpr int32_t kPid = 4500;
const Rect kLeft(277, 135, 432, 540);
const Rect kRight(731, 135, 432, 540);
// Entirely over the right panel.
const CGRect kOverRight(800, 300, 300, 200);
// Spans x 20 to 220 and y 700 to 850, left of and below both panels, which start at x 277 and end
// at y 675.
const CGRect kOverNothing(20, 700, 200, 150);

class WindowSuckManagerTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        startApp(kPid, "com.example.editor");
        makeArrangement({kLeft, kRight});
        WindowSuckManager::shared();
        // Recording starts after the arrangement is made and the manager is first asked for, so
        // posts from that setup are not in the counts.
        posts_ = std::make_unique<BusRecorder>(platform::NotificationCenter::workspaceCenter(), "");
    }

    void TearDown() override {
        posts_.reset(); // before the notification centres go
        PlacementTest::TearDown();
    }

    static WindowSuckManager& puller() { return WindowSuckManager::shared(); }
    BusRecorder& posts() { return *posts_; }

    static void post(const char* name, QVariantMap userInfo = {}) {
        platform::NotificationCenter::workspaceCenter().post(name, {}, std::move(userInfo));
    }
    static void windowCreated(uint32_t window) {
        post(notifications::windowCreatedNotification, {{"window", window}});
    }
    static bool isFrontmost(uint32_t window) {
        for (uint64_t key : WinInfo::getAllKeys()) {
            // Strictly greater, so the window's comparison with itself does not fail it; a window
            // sharing its position would not either.
            if (WinInfo::getZOrder(static_cast<uint32_t>(key)) > WinInfo::getZOrder(window)) {
                return false;
            }
        }
        return true;
    }

private:
    std::unique_ptr<BusRecorder> posts_;
};

TEST_F(WindowSuckManagerTest, AnnouncesItself) {
    EXPECT_TRUE(log().contains("[WindowSuck] Initializing WindowSuckManager"));
}

TEST_F(WindowSuckManagerTest, NewWindowGoesIntoThePanelItOverlapsMost) {
    const uint32_t other = trackWindow(kPid, kOverNothing);
    WinInfo::bringToFront(other);
    const uint32_t window = trackWindow(kPid, kOverRight);

    windowCreated(window);
    // The post only queues the placement. Code that needs the new frame has to let the queue run
    // first.
    EXPECT_EQ(liveFrame(window), kOverRight) << "placed after the post has returned";
    runUntilIdle();

    EXPECT_EQ(liveFrame(window), CGRect(kRight));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);
    EXPECT_EQ(PanInfo::getTray(slot(2)), std::vector<unsigned int>{window});
    EXPECT_EQ(WinInfo::getPanelID(window), slot(2));
    EXPECT_FALSE(PanInfo::doesExist(PanInfo::panelIDFromWindowID(window)))
        << "its own panel is gone";
    EXPECT_TRUE(isFrontmost(window));
    EXPECT_EQ(posts().count(notifications::panelChangedNotification), 1);
    // Placing one new window announces the panel's change but asks for no rebuild; that belongs to
    // the full pass.
    EXPECT_EQ(posts().count(notifications::rebuildPanelsNotification), 0);
    EXPECT_EQ(liveFrame(other), kOverNothing);
}

TEST_F(WindowSuckManagerTest, WindowsThatStayWhereTheyAre) {
    struct Case {
        const char* what;
        std::function<uint32_t()> make;
    };
    // Every case but the first two puts the window wholly over the right panel, so overlap alone
    // would move it and the named condition must hold it back. The zero-width one also has its
    // origin inside that panel. The tray and link cases use slot 1, which the window does not
    // overlap: belonging anywhere is enough.
    const Case cases[] = {
        {"overlapping no panel",
         [] {
             return trackWindow(kPid, kOverNothing);
         }},
        {"without area",
         [] {
             return trackWindow(kPid, CGRect(800, 300, 0, 200));
         }},
        {"of a hidden application",
         [] {
             const uint32_t window = trackWindow(kPid, kOverRight);
             desktop().hideApplication(kPid);
             return window;
         }},
        {"already listed in a tray",
         [] {
             const uint32_t window = trackWindow(kPid, kOverRight);
             PanInfo::addWindowID(slot(1), window);
             return window;
         }},
        {"linked to an arrangement panel",
         [] {
             const uint32_t window = trackWindow(kPid, kOverRight);
             WinInfo::setPanelID(window, slot(1));
             return window;
         }},
        {"over a hidden panel",
         [] {
             PanInfo(0, 0, 2, false, true, kRight);
             return trackWindow(kPid, kOverRight);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one desktop, so each starts from fresh panels, an application shown
        // again after the hidden case, and an empty record.
        makeArrangement({kLeft, kRight});
        desktop().unhideApplication(kPid);
        posts().clear();
        const uint32_t window = c.make();
        const CGRect before = liveFrame(window);

        // false means the window is known but was not placed; an unknown window answers nullopt,
        // and the optional keeps the two apart. The direct call and the posted route are both
        // tried.
        EXPECT_EQ(puller().maybeSuckWindowIntoPanels(window), std::optional<bool>(false));
        windowCreated(window);
        runUntilIdle();
        EXPECT_EQ(liveFrame(window), before);
        EXPECT_EQ(posts().count(notifications::panelChangedNotification), 0);
    }
}

TEST_F(WindowSuckManagerTest, NothingMovesWithoutArrangementPanels) {
    const uint32_t window = trackWindow(kPid, kOverRight);
    PanInfo::setArrangementCount(0);
    EXPECT_EQ(puller().maybeSuckWindowIntoPanels(window), std::optional<bool>(false));
    post(notifications::rebuildPanelsNotification);
    runUntilIdle();
    EXPECT_EQ(liveFrame(window), kOverRight);
    EXPECT_EQ(posts().count(notifications::rebuildPanelsNotification), 1) << "only the test's";
}

TEST_F(WindowSuckManagerTest, UnknownWindowHasNoAnswer) {
    EXPECT_EQ(puller().maybeSuckWindowIntoPanels(0x4242), std::nullopt);
    EXPECT_EQ(puller().maybeSuckWindowIntoPanels(0), std::nullopt);

    // A window that goes away before its placement runs is left alone.
    const uint32_t window = trackWindow(kPid, kOverRight);
    windowCreated(window);
    // The creation post is already queued when the entry goes, so the placement has to look the
    // window up again when it runs rather than rely on the number it was given.
    WinInfo::eraseContainerEntry(window);
    runUntilIdle();
    EXPECT_EQ(liveFrame(window), kOverRight);
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), 0u);
}

TEST_F(WindowSuckManagerTest, FullPassPlacesEveryLooseWindowAndRefitsOnce) {
    desktop().setMinimumWindowSize(kPid, CGSize(0, 0));
    const uint32_t right = trackWindow(kPid, kOverRight);
    const uint32_t left = trackWindow(kPid, CGRect(300, 200, 200, 200));
    const uint32_t loose = trackWindow(kPid, kOverNothing);

    // The pass places two windows, one per panel, and then posts a rebuild of its own, which
    // starts another pass. That one finds nothing to place and so posts nothing, which is what
    // ends the chain: one post from the test plus one from the pass makes the 2 below.
    post(notifications::rebuildPanelsNotification);
    runUntilIdle();

    EXPECT_EQ(PanInfo::getWindowID(slot(1)), left);
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), right);
    EXPECT_EQ(liveFrame(left), CGRect(kLeft));
    EXPECT_EQ(liveFrame(right), CGRect(kRight));
    EXPECT_EQ(liveFrame(loose), kOverNothing);
    // Both panels were fitted (their windows carry the fitter's mark), the panels rebuilt
    // once, and the pass that rebuild caused moved nothing more.
    EXPECT_TRUE(PanelResizeMonitor::shared().isWindowBeingProgrammaticallyResized(left));
    EXPECT_TRUE(PanelResizeMonitor::shared().isWindowBeingProgrammaticallyResized(right));
    EXPECT_EQ(posts().count(notifications::rebuildPanelsNotification), 2)
        << "the test's and the pass's";
    EXPECT_EQ(posts().count(notifications::panelChangedNotification), 2);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 2);
}

// Moving windows into a panel raises none of them: the one a person sees in front of the panel
// is the one that stood in front before the pass, and the panel counts that one as in front too
// (its title, its buttons and the auto-saved session follow it), whatever the registry's order.
TEST_F(WindowSuckManagerTest, AFullPassKeepsTheWindowsInTheOrderTheyStandOnTheScreen) {
    desktop().setMinimumWindowSize(kPid, CGSize(0, 0));
    const uint32_t first = trackWindow(kPid, CGRect(300, 200, 200, 200));
    const uint32_t second = trackWindow(kPid, CGRect(320, 220, 200, 200));
    const uint32_t third = trackWindow(kPid, CGRect(340, 240, 200, 200));
    // This order matches the registry read neither way. Raising windows in order of registration
    // would leave third in front, and the reverse would give first, second, third, so only a pass
    // that follows the screen gets the expected order.
    ASSERT_TRUE(desktop().bringToFront(first)); // front to back: first, third, second

    post(notifications::rebuildPanelsNotification);
    runUntilIdle();

    ASSERT_EQ(PanInfo::getTray(slot(1)).size(), 3u);
    EXPECT_EQ(PanInfo::getActiveWindowID(slot(1)), first);
    EXPECT_GT(WinInfo::getZOrder(first), WinInfo::getZOrder(third));
    EXPECT_GT(WinInfo::getZOrder(third), WinInfo::getZOrder(second));
    EXPECT_EQ(posts().count(notifications::panelChangedNotification), 3) << "one per window";
}

TEST_F(WindowSuckManagerTest, WindowThatWouldNotMoveIsNotCountedAsPlaced) {
    const uint32_t window = trackWindow(kPid, kOverRight);
    desktop().closeWindow(window); // still registered: the model has not heard yet

    // The model still knows the window, so the answer is false and not nullopt, although the
    // desktop can no longer move it.
    EXPECT_EQ(puller().maybeSuckWindowIntoPanels(window), std::optional<bool>(false));
    post(notifications::rebuildPanelsNotification);
    runUntilIdle();
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), 0u);
    EXPECT_EQ(posts().count(notifications::rebuildPanelsNotification), 1)
        << "nothing was placed, so nothing is refitted or rebuilt";
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0);
}

TEST_F(WindowSuckManagerTest, ArrangementChangesStartAFullPass) {
    for (const char* name : {notifications::panelArrangementNotification,
                             notifications::addArrangementPanelNotification,
                             notifications::delArrangementPanelNotification,
                             notifications::rebuildPanelsNotification}) {
        SCOPED_TRACE(name);
        // Windows from earlier rounds stay in slot 2, so each round also shows that the newest
        // arrival becomes the panel's window, even when the panel already holds others.
        const uint32_t window = trackWindow(kPid, kOverRight);
        post(name);
        runUntilIdle();
        EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);
    }
}

TEST_F(WindowSuckManagerTest, WindowNumberOfTheCreationPost) {
    struct Case {
        const char* what;
        std::function<QVariant(uint32_t)> value;
        bool fullPass;
    };
    // Any numeric type is accepted if its value fits 32 bits. Text is refused even when it is all
    // digits. The last two guard against plain truncation: -1 would turn into 4294967295 and 2 to
    // the power 32 into 0, so both must count as no number and lead to a full pass.
    const Case cases[] = {
        {"unsigned 32-bit", [](uint32_t w) { return QVariant::fromValue(w); }, false},
        {"signed 64-bit", [](uint32_t w) { return QVariant::fromValue(qlonglong(w)); }, false},
        {"unsigned 64-bit", [](uint32_t w) { return QVariant::fromValue(qulonglong(w)); }, false},
        {"floating point", [](uint32_t w) { return QVariant(double(w)); }, false},
        {"missing", [](uint32_t) { return QVariant(); }, true},
        {"text", [](uint32_t w) { return QVariant(QString::number(w)); }, true},
        {"negative", [](uint32_t) { return QVariant::fromValue(qlonglong(-1)); }, true},
        {"beyond 32 bits", [](uint32_t) { return QVariant::fromValue(qulonglong(1) << 32); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeArrangement({kLeft, kRight});
        // The window named by the post and a loose one only a full pass picks up.
        const uint32_t named = trackWindow(kPid, kOverRight);
        const uint32_t unnamed = trackWindow(kPid, CGRect(300, 200, 200, 200));
        QVariantMap userInfo;
        // An invalid variant stands for the missing key, so nothing is inserted and the post
        // carries an empty map.
        if (const QVariant value = c.value(named); value.isValid()) {
            userInfo.insert("window", value);
        }
        post(notifications::windowCreatedNotification, userInfo);
        runUntilIdle();
        EXPECT_EQ(PanInfo::getWindowID(slot(2)), named);
        // The named window ends up in slot 2 by either route, so it cannot tell them apart. The
        // unnamed one lies over the left panel and is mentioned in no post: it reaches slot 1 only
        // when a full pass ran.
        EXPECT_EQ(PanInfo::getWindowID(slot(1)) == unnamed, c.fullPass);
        // Only the arrangement stays for the next case.
        for (const uint32_t window : {named, unnamed}) {
            // Left registered, a loose window from a case without a full pass would be pulled into
            // slot 1 by a later one and could be taken there for that case's own.
            WinInfo::eraseContainerEntry(window);
            desktop().closeWindow(window);
        }
    }
}

} // namespace
} // namespace quorvane::placement
